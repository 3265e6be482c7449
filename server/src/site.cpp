#include "site.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text.h"

namespace vm::scores {

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether a comma-separated header value lists the token (with no q=0 after it).
bool takes(std::string_view header, std::string_view token) {
  std::size_t pos = 0;
  while (pos <= header.size()) {
    std::size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(pos, end - pos);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    std::string_view name = item.substr(0, item.find(';'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == token) {
      std::size_t q = item.find("q=");
      return q == std::string_view::npos || std::strtod(std::string(item.substr(q + 2)).c_str(), nullptr) > 0;
    }
    pos = end + 1;
  }
  return false;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

void plain(std::string& out, int status, std::string_view text, bool keepAlive, bool headOnly) {
  appendResponse(out, status, "text/plain; charset=utf-8", text, keepAlive, "", headOnly);
}

}  // namespace

Site::Site(const std::string& dir) {
  char real[PATH_MAX];
  struct stat st {};
  if (!::realpath(dir.c_str(), real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("--site " + dir + ": not a folder");
  root_ = real;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool Site::wants(const RequestHead& head) {
  if (head.method != "GET" && head.method != "HEAD") return false;
  const std::string& p = head.path;
  return p.rfind("/get/", 0) != 0 && p.rfind("/post/", 0) != 0 && p != "/health";
}

std::string_view Site::typeOf(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},
      {".m4a", "audio/mp4"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ext, type] : kTypes)
    if (endsWith(name, ext)) return type;
  return "application/octet-stream";
}

bool Site::isHashed(std::string_view name) {
  // NAME.<10 hex digits>.EXT, as tools/web/assemble names what it hashes.
  std::size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t last = base.rfind('.');
  if (last == std::string_view::npos || last < 11) return false;
  if (base[last - 11] != '.') return false;
  for (std::size_t i = last - 10; i < last; ++i) {
    char c = base[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> Site::resolve(const std::string& relative) const {
  char real[PATH_MAX];
  std::string joined = root_ + "/" + relative;
  if (!::realpath(joined.c_str(), real)) return std::nullopt;
  std::string r = real;
  // A symbolic link inside the folder may lead anywhere: only what really lies inside is served.
  if (r.rfind(root_ + "/", 0) != 0) return std::nullopt;
  struct stat st {};
  if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return r;
}

void Site::answer(const RequestHead& head, bool keepAlive, std::string& out) const {
  const bool headOnly = head.method == "HEAD";
  std::string path;
  if (!percentDecode(head.path, false, path) || path.empty() || path[0] != '/')
    return plain(out, 400, "bad path\n", keepAlive, headOnly);
  // No way up and out: any ".." segment, NUL or backslash is refused before the file system sees it.
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
    return plain(out, 404, "not found\n", keepAlive, headOnly);
  std::stringstream segments(path.substr(1));
  for (std::string seg; std::getline(segments, seg, '/');)
    if (seg == "..") return plain(out, 404, "not found\n", keepAlive, headOnly);
  std::string relative = path.substr(1);
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  auto file = resolve(relative);
  if (!file) return plain(out, 404, "not found\n", keepAlive, headOnly);

  struct stat st {};
  ::stat(file->c_str(), &st);
  const std::string etag = "\"" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtime) + "\"";
  const bool hashed = isHashed(relative);
  std::string headers = "Vary: Accept-Encoding\r\n";
  headers += hashed ? "Cache-Control: public, max-age=31536000, immutable\r\n" : "Cache-Control: no-cache\r\n";
  headers += "ETag: " + etag + "\r\n";
  if (!hashed && !head.ifNoneMatch.empty() && head.ifNoneMatch == etag) {
    // The client's copy is current.
    out += "HTTP/1.1 304 Not Modified\r\nETag: " + etag + "\r\nCache-Control: no-cache\r\nContent-Length: 0\r\n";
    if (!keepAlive) out += "Connection: close\r\n";
    out += "\r\n";
    return;
  }
  std::string body;
  for (const auto& [token, ext] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    if (!takes(head.acceptEncoding, token)) continue;
    auto packed = resolve(relative + ext);
    if (packed && readFile(*packed, body)) {
      headers += std::string("Content-Encoding: ") + token + "\r\n";
      break;
    }
    body.clear();
  }
  if (body.empty() && !readFile(*file, body)) return plain(out, 404, "not found\n", keepAlive, headOnly);
  std::string buffer;
  appendResponse(buffer, 200, typeOf(relative), body, keepAlive, headers, headOnly);
  // The shared writer says no-store for the server's own answers; the site's files may be kept.
  const std::string noStore = "Cache-Control: no-store\r\n";
  if (std::size_t at = buffer.find(noStore); at != std::string::npos && at < buffer.find("\r\n\r\n"))
    buffer.erase(at, noStore.size());
  out += buffer;
}

}  // namespace vm::scores
