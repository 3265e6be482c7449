#include "site.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/sha.h>

#include "text.h"

namespace vm::scores {

// [SECTIONS]
//   HTTP helpers: encodings, dates, conditions, ranges
//   Files and their tags
//   The site and its files
//   Answering a request

// ---- HTTP helpers: encodings, dates, conditions, ranges -----------------------------------------

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether a comma-separated header value lists the token with a weight
// above 0; names and parameters are case-insensitive ("BR", "br;Q=0").
bool takes(std::string_view header, std::string_view token) {
  std::size_t pos = 0;
  while (pos <= header.size()) {
    std::size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(pos, end - pos);
    std::size_t semi = item.find(';');
    if (equalsIgnoreCase(trimSpaces(item.substr(0, semi)), token)) {
      while (semi != std::string_view::npos) {
        std::size_t next = item.find(';', semi + 1);
        std::string_view param =
            trimSpaces(item.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1));
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
          return std::strtod(std::string(param.substr(2)).c_str(), nullptr) > 0;
        }
        semi = next;
      }
      return true;
    }
    pos = end + 1;
  }
  return false;
}

// IMF-fixdate (RFC 9110, 5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(std::time_t t) {
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text) {
  std::tm parts{};
  const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return ::timegm(&parts);
}

// If-None-Match against the tag: "*", or a list of tags compared weakly
// (W/"x" matches "x"), as RFC 9110, 13.1.2 says.
bool noneMatchHits(std::string_view header, std::string_view etag) {
  if (trimSpaces(header) == "*") return true;
  std::size_t pos = 0;
  while (pos <= header.size()) {
    std::size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view tag = trimSpaces(header.substr(pos, end - pos));
    if (tag.rfind("W/", 0) == 0) tag.remove_prefix(2);
    if (tag == etag) return true;
    pos = end + 1;
  }
  return false;
}

// One range of "bytes=A-B", "bytes=A-" or "bytes=-N" over `size` bytes:
// [first, last], or nullopt when it is not one such range (then the whole
// file is sent), and `unsatisfiable` when it lies outside the file.
std::optional<std::pair<std::size_t, std::size_t>> parseRange(std::string_view header, std::size_t size,
                                                              bool& unsatisfiable) {
  unsatisfiable = false;
  header = trimSpaces(header);
  if (header.size() < 6 || !equalsIgnoreCase(header.substr(0, 6), "bytes=")) return std::nullopt;
  std::string_view wanted = trimSpaces(header.substr(6));
  if (wanted.find(',') != std::string_view::npos) return std::nullopt;  // several: the whole file
  std::size_t dash = wanted.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view v) -> std::optional<std::size_t> {
    if (v.empty() || v.size() > 18) return std::nullopt;
    std::size_t n = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
  };
  std::string_view a = wanted.substr(0, dash), b = wanted.substr(dash + 1);
  if (a.empty()) {
    auto n = number(b);
    if (!n) return std::nullopt;
    if (*n == 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    return std::pair{size - std::min(*n, size), size - 1};
  }
  auto first = number(a);
  if (!first) return std::nullopt;
  std::optional<std::size_t> last = b.empty() ? std::optional<std::size_t>(SIZE_MAX) : number(b);
  if (!last || *last < *first) return std::nullopt;
  if (*first >= size) {
    unsatisfiable = true;
    return std::nullopt;
  }
  return std::pair{*first, std::min(*last, size - 1)};
}

// ---- Files and their tags -----------------------------------------------------------------------

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// A strong tag of the bytes themselves: the same name with other bytes gets
// another tag whatever its size and time, and each encoding has its own.
std::string tagOf(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* kHex = "0123456789abcdef";
  std::string tag = "\"";
  for (int i = 0; i < 12; ++i) {
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 15];
  }
  return tag + "\"";
}

bool sameTime(const std::timespec& a, const std::timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void plain(std::string& out, int status, std::string_view text, bool keepAlive, bool headOnly) {
  appendResponse(out, status, "text/plain; charset=utf-8", text, keepAlive, "", headOnly);
}

}  // namespace

// ---- The site and its files ---------------------------------------------------------------------

Site::Site(const std::string& dir, const std::vector<std::string>& frameAncestors) {
  // The game's pages may be framed by the server's own origin and those named, as the
  // leaderboard page may; no other site can dress the game up as its own.
  frameHeader_ = "Content-Security-Policy: frame-ancestors 'self'";
  for (const std::string& origin : frameAncestors) frameHeader_ += " " + origin;
  frameHeader_ += "\r\n";
  char real[PATH_MAX];
  struct stat st {};
  if (!::realpath(dir.c_str(), real) || ::stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("--site " + dir + ": not a folder");
  root_ = real;
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool Site::wants(const RequestHead& head) {
  return (head.method == "GET" || head.method == "HEAD") && holds(head.path);
}

bool Site::holds(std::string_view p) {
  return p.rfind("/get/", 0) != 0 && p.rfind("/post/", 0) != 0 && p != "/health" && p != "/metrics";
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

std::optional<Site::Cached> Site::load(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(path);
    // The change time moves with every write and cannot be set back, unlike the modification
    // time a reproducible build sets: a file rewritten with the same size and time is read again.
    if (it != cache_.end() && it->second.ino == st.st_ino && it->second.size == st.st_size &&
        sameTime(it->second.mtime, st.st_mtim) && sameTime(it->second.ctime, st.st_ctim)) {
      return it->second;
    }
  }
  auto bytes = std::make_shared<std::string>();
  if (!readFile(path, *bytes)) return std::nullopt;
  Cached fresh{bytes, tagOf(*bytes), st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  std::lock_guard lock(mutex_);
  cache_[path] = fresh;
  return fresh;
}

// ---- Answering a request ------------------------------------------------------------------------

void Site::answer(const RequestHead& head, bool keepAlive, std::string& out, SiteBody& body) const {
  body = SiteBody{};
  const bool headOnly = head.method == "HEAD";
  std::string path;
  if (!percentDecode(head.path, false, path) || path.empty() || path[0] != '/')
    return plain(out, 400, "bad path\n", keepAlive, headOnly);
  // No way up and out: any ".." segment, NUL or backslash is refused before the file system sees it.
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
    return plain(out, 404, "not found\n", keepAlive, headOnly);
  // Nor into what a folder keeps out of sight (.git, .env): no segment may start with a dot,
  // but the well-known folder of RFC 8615.
  std::stringstream segments(path.substr(1));
  bool first = true;
  for (std::string seg; std::getline(segments, seg, '/'); first = false) {
    if (seg.empty() || seg[0] != '.') continue;
    if (!(first && seg == ".well-known")) return plain(out, 404, "not found\n", keepAlive, headOnly);
  }
  std::string relative = path.substr(1);
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  auto file = resolve(relative);
  if (!file) return plain(out, 404, "not found\n", keepAlive, headOnly);

  std::optional<Cached> chosen;
  std::string encoding;
  for (const auto& [token, ext] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
    if (!takes(head.acceptEncoding, token)) continue;
    if (auto packed = resolve(relative + ext)) chosen = load(*packed);
    if (chosen) {
      encoding = token;
      break;
    }
  }
  if (!chosen) chosen = load(*file);
  if (!chosen) return plain(out, 404, "not found\n", keepAlive, headOnly);
  struct stat st {};
  ::stat(file->c_str(), &st);

  const bool hashed = isHashed(relative);
  const std::string_view type = typeOf(relative);
  // What a cache needs with any answer for this file, 304 included (RFC 9110, 15.4.5).
  std::string meta = "Vary: Accept-Encoding\r\n";
  meta += hashed ? "Cache-Control: public, max-age=31536000, immutable\r\n" : "Cache-Control: no-cache\r\n";
  meta += "ETag: " + chosen->etag + "\r\nLast-Modified: " + httpDate(st.st_mtime) + "\r\n";
  meta += "Date: " + httpDate(std::time(nullptr)) + "\r\n";
  if (type.rfind("text/html", 0) == 0) meta += frameHeader_;
  const std::string connection = !keepAlive ? "Connection: close\r\n" : head.http10 ? "Connection: keep-alive\r\n" : "";

  bool notModified = false;
  if (!head.ifNoneMatch.empty()) {
    notModified = noneMatchHits(head.ifNoneMatch, chosen->etag);
  } else if (!head.ifModifiedSince.empty()) {
    auto since = parseHttpDate(head.ifModifiedSince);
    notModified = since && st.st_mtime <= *since;
  }
  if (notModified) {
    out += "HTTP/1.1 304 Not Modified\r\n" + meta + connection + "\r\n";
    return;
  }

  const std::string& bytes = *chosen->bytes;
  std::size_t from = 0, length = bytes.size();
  int status = 200;
  std::string extra = meta + "Accept-Ranges: bytes\r\n";
  if (!encoding.empty()) extra += "Content-Encoding: " + encoding + "\r\n";
  // If-Range with another tag (or a date: the tag is what we compare) means the client's part is stale.
  bool rangeApplies = !head.range.empty() && (head.ifRange.empty() || head.ifRange == chosen->etag);
  if (rangeApplies) {
    bool unsatisfiable = false;
    auto range = parseRange(head.range, bytes.size(), unsatisfiable);
    if (unsatisfiable) {
      out += "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(bytes.size()) +
             "\r\nContent-Length: 0\r\n" + meta + connection + "\r\n";
      return;
    }
    if (range) {
      status = 206;
      from = range->first;
      length = range->second - range->first + 1;
      extra += "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->second) + "/" +
               std::to_string(bytes.size()) + "\r\n";
    }
  }
  out += "HTTP/1.1 " + std::to_string(status) + (status == 206 ? " Partial Content" : " OK") +
         "\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nX-Content-Type-Options: nosniff\r\n" + extra + connection + "\r\n";
  if (!headOnly && length > 0) body = SiteBody{chosen->bytes, from, length};
}

}  // namespace vm::scores
