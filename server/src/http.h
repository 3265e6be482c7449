// The little of HTTP/1.1 the game and a browser need: one request head at a
// time (pipelined requests wait their turn), bodies by Content-Length only,
// keep-alive, and answers with a fixed set of headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vm::scores {

inline constexpr std::size_t kMaxHeadBytes = 8192;
inline constexpr std::size_t kMaxBodyBytes = 4096;

// The two kinds of body the server sends.
inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kHtmlText = "text/html; charset=utf-8";

struct RequestHead {
  std::string method;
  std::string path;   // still percent-encoded
  std::string query;  // after '?', if any
  std::size_t headBytes = 0;
  std::size_t contentLength = 0;
  bool keepAlive = true;
  bool expectContinue = false;
  bool formBody = true;                     // Content-Type absent or application/x-www-form-urlencoded
  std::string acceptEncoding, ifNoneMatch;  // for the site's files
  std::string forwardedFor;                 // X-Forwarded-For, all of them joined by ", "
  std::string ifModifiedSince, range, ifRange;
  bool http10 = false;  // an HTTP/1.0 request (keep-alive is then said in the answer)
};

enum class HeadStatus { kIncomplete, kDone, kError };

struct HeadError {
  int status = 400;
  std::string reason;
};

// Looks for a complete head at the start of `buffer`. On kError the
// connection is answered with `error` and closed.
HeadStatus parseHead(std::string_view buffer, RequestHead& head, HeadError& error);

const char* statusText(int status);

// Appends a whole answer. `extraHeaders` is zero or more complete
// "Name: value\r\n" lines.
void appendResponse(std::string& out, int status, std::string_view contentType, std::string_view body, bool keepAlive,
                    std::string_view extraHeaders = {}, bool headOnly = false);

}  // namespace vm::scores
