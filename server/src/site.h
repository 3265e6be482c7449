// The web game's files (--site DIR), served at / beside the score post and the leaderboard page, so
// that the game, its posts and the page in its frame share one origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http.h"

namespace vm::scores {

class Site {
 public:
  // Throws std::runtime_error when dir is not a readable folder.
  explicit Site(const std::string& dir);

  // Whether the request is for the site: a GET or HEAD outside the server's own addresses. The
  // site's files are not rate-limited like posts: one page load asks for a hundred and more.
  static bool wants(const RequestHead& head);

  // Appends the whole answer to out: the file with its type, a pre-compressed copy (.br, .gz) when
  // the client takes it, cache headers (content-hashed names are immutable, everything else is
  // revalidated by its ETag), 304 for a tag the client has, 404 for anything outside the folder
  // (no "..", no symbolic link that leads out).
  void answer(const RequestHead& head, bool keepAlive, std::string& out) const;

  // The content type a file is served with, by its name.
  static std::string_view typeOf(std::string_view name);
  // True for names like velmora.1a2b3c4d5e.wasm: their content never changes.
  static bool isHashed(std::string_view name);

 private:
  // The file's real path inside the folder, or nullopt.
  std::optional<std::string> resolve(const std::string& relative) const;
  std::string root_;  // the folder's real path, without a trailing slash
};

}  // namespace vm::scores
