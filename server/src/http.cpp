/*
 * Turns the bytes at the start of a connection's buffer into a RequestHead, and an answer into
 * bytes. parseHead keeps nothing between calls: it reports kIncomplete until the blank line that
 * ends the head has arrived, so the caller tries again with the same bytes and more behind them.
 * Then it checks the request line and walks the header lines in order, and the first broken rule
 * leaves through fail(). The body limit and the number of Host lines depend on the whole head and
 * are judged after the last header.
 */
#include "http.h"

#include "text.h"

namespace vm::scores {

namespace {

// The ranges are spelled out instead of using isalnum, so the answer does not depend on the locale
// and bytes above 0x7F are refused.
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

// "HTTP/" then one digit, a dot and one digit, as HTTP/1.x writes its version.
bool isVersion(std::string_view v) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The size is tested first, so the indexes 5 to 7 exist when they are read.
  return v.size() == 8 && v.substr(0, 5) == "HTTP/" && digit(v[5]) && v[6] == '.' && digit(v[7]);
}

// Compares whole list items, trimmed and without regard to case: "keep-alive, Close" holds
// "close", while "closed" does not. Without a comma, substr(0, npos) takes the rest as the last
// item.
bool hasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    if (equalsIgnoreCase(trimSpaces(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// Hands back kError so that a check can fill in the error and leave in one statement. The head may
// be half filled by then and must not be used.
HeadStatus fail(HeadError& error, int status, std::string reason) {
  error.status = status;
  error.reason = std::move(reason);
  return HeadStatus::kError;
}

}  // namespace

HeadStatus parseHead(std::string_view buffer, RequestHead& head, HeadError& error) {
  // Tolerate the stray empty lines some clients send between requests.
  std::size_t skip = 0;
  while (skip + 1 < buffer.size() && buffer[skip] == '\r' && buffer[skip + 1] == '\n') skip += 2;
  // The search starts behind the skipped lines. From 0, a buffer of two stray empty lines would
  // itself look like the end of a head.
  std::size_t end = buffer.find("\r\n\r\n", skip);
  if (end == std::string_view::npos) {
    // With no end in sight after 8192 bytes the head can no longer fit, so refusing here keeps the
    // buffer from growing while the client goes on sending.
    if (buffer.size() > kMaxHeadBytes) return fail(error, 431, "request head too large");
    return HeadStatus::kIncomplete;
  }
  if (end + 4 > kMaxHeadBytes) return fail(error, 431, "request head too large");
  // Clears what an earlier request left in the same object; forwardedFor is appended to below and
  // would otherwise carry over.
  head = RequestHead{};
  // Counted from the start of the buffer, skipped lines included, so it is also the offset where
  // the body begins.
  head.headBytes = end + 4;
  // Keeps the line break of the last header but not the blank line. Every line in `text` therefore
  // ends in "\r\n", and the searches for it below cannot fail.
  std::string_view text = buffer.substr(skip, end + 2 - skip);

  std::size_t lineEnd = text.find("\r\n");
  std::string_view line = text.substr(0, lineEnd);
  text.remove_prefix(lineEnd + 2);
  std::size_t sp1 = line.find(' ');
  // Exactly two spaces are accepted. With none, sp2 takes over npos from sp1, so the one test
  // below covers a missing first or second space, and "GET /a b HTTP/1.1" fails on its third.
  std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return fail(error, 400, "malformed request line");
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (method.empty()) return fail(error, 400, "malformed request line");
  for (char c : method) {
    if (!isTokenChar(c)) return fail(error, 400, "malformed method");
  }
  // Only a real version we do not speak is 505; anything else in its place
  // means the line is broken.
  if (!isVersion(version)) return fail(error, 400, "malformed HTTP version");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail(error, 505, "HTTP/1.1 only");
  if (target.empty() || target[0] != '/') return fail(error, 400, "malformed target");
  for (char c : target) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control characters
    // without the cast.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return fail(error, 400, "malformed target");
  }
  head.method = std::string(method);
  // Only the first '?' divides: "/a?b?c" gives the path "/a" and the query "b?c".
  std::size_t q = target.find('?');
  head.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) head.query = std::string(target.substr(q + 1));
  // This is the default of each version; a Connection header further down may change it.
  head.keepAlive = version == "HTTP/1.1";
  head.http10 = version == "HTTP/1.0";
  int hosts = 0;

  bool sawLength = false;
  while (!text.empty()) {
    lineEnd = text.find("\r\n");
    line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd + 2);
    // A line that starts with a space or tab would continue the header before it. Such folding is
    // refused, so one line is one header.
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return fail(error, 400, "malformed header");
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail(error, 400, "malformed header");
    std::string_view name = line.substr(0, colon);
    // This also refuses a space before the colon, as in "Host : x".
    for (char c : name) {
      if (!isTokenChar(c)) return fail(error, 400, "malformed header");
    }
    std::string_view value = trimSpaces(line.substr(colon + 1));
    // Lines are split at "\r\n" pairs only, so a lone '\r' or '\n' can still be inside the value.
    for (char c : value) {
      if (c == '\r' || c == '\n' || c == '\0') return fail(error, 400, "malformed header");
    }
    if (equalsIgnoreCase(name, "Content-Length")) {
      auto n = parseInt64(value);
      // The sign is looked at apart from the number, because "-0" is not below zero.
      if (!n || *n < 0 || value[0] == '-') return fail(error, 400, "malformed Content-Length");
      auto length = static_cast<std::size_t>(*n);
      // A repeated length passes if it agrees: 5 and 5 is fine, 5 and 6 is refused, since the end
      // of the body would be in doubt.
      if (sawLength && length != head.contentLength) return fail(error, 400, "conflicting Content-Length");
      sawLength = true;
      head.contentLength = length;
    } else if (equalsIgnoreCase(name, "Transfer-Encoding")) {
      // A body of a few hundred bytes never needs chunks; refusing them also
      // rules out any disagreement with a proxy about where a request ends.
      return fail(error, 411, "send the body with Content-Length");
    } else if (equalsIgnoreCase(name, "Connection")) {
      if (hasToken(value, "close")) head.keepAlive = false;
      if (hasToken(value, "keep-alive")) head.keepAlive = true;
    } else if (equalsIgnoreCase(name, "Expect")) {
      if (!equalsIgnoreCase(value, "100-continue")) return fail(error, 417, "unsupported Expect");
      head.expectContinue = true;
    } else if (equalsIgnoreCase(name, "Accept-Encoding")) {
      // A plain assignment, here and in the branches like it, means that the last of several such
      // lines counts.
      head.acceptEncoding = value;
    } else if (equalsIgnoreCase(name, "If-None-Match")) {
      head.ifNoneMatch = value;
    } else if (equalsIgnoreCase(name, "Host")) {
      ++hosts;
    } else if (equalsIgnoreCase(name, "If-Modified-Since")) {
      head.ifModifiedSince = value;
    } else if (equalsIgnoreCase(name, "Range")) {
      head.range = value;
    } else if (equalsIgnoreCase(name, "If-Range")) {
      head.ifRange = value;
    } else if (equalsIgnoreCase(name, "X-Forwarded-For")) {
      if (!head.forwardedFor.empty()) head.forwardedFor += ", ";
      head.forwardedFor += value;
    } else if (equalsIgnoreCase(name, "Content-Type")) {
      // Parameters are cut off first, so "application/x-www-form-urlencoded; charset=UTF-8" still
      // counts as a form.
      std::string_view type = trimSpaces(value.substr(0, value.find(';')));
      head.formBody = equalsIgnoreCase(type, "application/x-www-form-urlencoded");
    }
  }
  if (head.contentLength > kMaxBodyBytes) return fail(error, 413, "body too large");
  // HTTP/1.1 asks for exactly one Host (RFC 9112, 3.2).
  if (!head.http10 && hosts != 1) return fail(error, 400, hosts ? "more than one Host" : "missing Host");
  return HeadStatus::kDone;
}

// The texts are literals, so the pointer stays valid. A status that is not listed still gives a
// complete status line.
const char* statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// Content-Length gives the size of `body` even with headOnly, so the answer to a HEAD request
// announces what a GET would send. Connection is written only for closing, because HTTP/1.1 keeps
// connections open by default.
void appendResponse(std::string& out, int status, std::string_view contentType, std::string_view body, bool keepAlive,
                    std::string_view extraHeaders, bool headOnly) {
  out += "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out += statusText(status);
  out += "\r\nContent-Type: ";
  out += contentType;
  out += "\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
  if (!keepAlive) out += "Connection: close\r\n";
  // The blank line follows directly, so the last extra header has to bring its own line break.
  out += extraHeaders;
  out += "\r\n";
  if (!headOnly) out += body;
}

}  // namespace vm::scores
