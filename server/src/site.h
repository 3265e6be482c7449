// The web game's files (--site DIR), served at / beside the score post and the leaderboard page, so
// that the game, its posts and the page in its frame share one origin.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http.h"

namespace vm::scores {

// A file's bytes as sent: shared by every answer that sends them, never
// copied per answer.
struct SiteBody {
  std::shared_ptr<const std::string> data;
  std::size_t offset = 0;
  std::size_t length = 0;
};

class Site {
 public:
  // Throws std::runtime_error when dir is not a readable folder.
  // `frameAncestors`: origins besides the server's own that may frame its pages.
  explicit Site(const std::string& dir, const std::vector<std::string>& frameAncestors = {});

  // Whether the request is for the site: a GET or HEAD outside the server's own addresses. The
  // site's files are not rate-limited like posts: one page load asks for a hundred and more.
  static bool wants(const RequestHead& head);
  // Whether the path is the site's rather than one of the server's own.
  static bool holds(std::string_view path);

  // Appends the answer's head (and a short body) to out, and sets `body` to the file's bytes
  // that follow it: the file with its type, a pre-compressed copy (.br, .gz) when the client
  // takes it, cache headers (content-hashed names are immutable, everything else is revalidated),
  // a strong ETag of the bytes sent and Last-Modified, 304 for a copy the client has
  // (If-None-Match, else If-Modified-Since), 206 for a single byte range, 404 for anything
  // outside the folder (no "..", no symbolic link that leads out) and for any name that starts
  // with a dot (but /.well-known/). Each file is read once and again only when it changes.
  void answer(const RequestHead& head, bool keepAlive, std::string& out, SiteBody& body) const;

  // The content type a file is served with, by its name.
  static std::string_view typeOf(std::string_view name);
  // True for names like velmora.1a2b3c4d5e.wasm: their content never changes.
  static bool isHashed(std::string_view name);

 private:
  // The file's real path inside the folder, or nullopt.
  std::optional<std::string> resolve(const std::string& relative) const;
  struct Cached {
    std::shared_ptr<const std::string> bytes;
    std::string etag;  // "\"<hash of the bytes>\""
    ino_t ino;
    off_t size;
    std::timespec mtime, ctime;
  };
  // The file's bytes and tag, read now if they changed since the last time.
  std::optional<Cached> load(const std::string& path) const;

  std::string root_;  // the folder's real path, without a trailing slash
  std::string frameHeader_;
  mutable std::mutex mutex_;  // every event loop serves from one cache
  mutable std::unordered_map<std::string, Cached> cache_;
};

}  // namespace vm::scores
