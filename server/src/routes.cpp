#include "routes.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <variant>

#include "form.h"
#include "protocol/ScoreProtocol.h"
#include "text.h"

namespace vm::scores {

namespace {

// The page needs no script, so it may run none, whatever got into it; and
// only the game's own web build (the server's origin, or those named with
// --frame-ancestor) may show it in a frame, so no other site can dress it up.
std::string makePageHeaders(const ServerOptions& options) {
  std::string h = "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'self'";
  for (const std::string& origin : options.frameAncestors) h += " " + origin;
  h += "\r\nReferrer-Policy: no-referrer\r\n";
  return h;
}

std::int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Exchange::fail(int status, std::string_view reason) {
  std::string text(reason);
  text += '\n';
  respond(status, kPlainText, text, {}, false);
}

Routes::Routes(const ServerOptions& options, const Board& board, const Metrics& metrics)
    : pageHeaders_(makePageHeaders(options)), board_(board), metrics_(metrics) {}

void Routes::handle(const RequestHead& head, std::string_view body, Exchange& exchange) {
  const std::string& path = head.path;
  const std::string& method = head.method;
  if (path == protocol::kPostPath) {
    if (method != "POST") return exchange.respond(405, kPlainText, "use POST\n", "Allow: POST\r\n", false);
    return handlePost(head, body, exchange);
  }
  if (path.rfind(protocol::kPagePrefix, 0) == 0) {
    if (method != "GET" && method != "HEAD") {
      return exchange.respond(405, kPlainText, "use GET\n", "Allow: GET, HEAD\r\n", false);
    }
    return handlePage(std::string_view(path).substr(protocol::kPagePrefix.size()), method == "HEAD", exchange);
  }
  if (path == "/health") {
    if (method != "GET" && method != "HEAD") {
      return exchange.respond(405, kPlainText, "use GET\n", "Allow: GET, HEAD\r\n", false);
    }
    // Healthy means posts can be stored now: the writer answers.
    return exchange.probe(method == "HEAD");
  }
  if (path == "/metrics") {
    if (method != "GET" && method != "HEAD") {
      return exchange.respond(405, kPlainText, "use GET\n", "Allow: GET, HEAD\r\n", false);
    }
    return exchange.respond(200, "text/plain; version=0.0.4; charset=utf-8", metrics_.render(), {}, method == "HEAD");
  }
  // A new route goes here, before the 404: a test of `path` (and `method`),
  // then its handler, a member of Routes or a unit of its own.
  exchange.fail(404, "not found");
}

void Routes::handlePost(const RequestHead& head, std::string_view body, Exchange& exchange) {
  if (!head.formBody) return exchange.fail(415, "send application/x-www-form-urlencoded");
  auto parsed = parseScoreForm(body);
  if (auto* error = std::get_if<FormError>(&parsed)) return exchange.fail(error->status, error->reason);
  auto& form = std::get<ScoreForm>(parsed);
  ScorePost post;
  post.deviceId = std::move(form.deviceId);
  post.keyHash = hashDeviceKey(form.deviceKey);
  post.score = form.score;
  post.level = form.level;
  post.atMicros = wallMicros();
  exchange.submit(std::move(post));
}

void Routes::handlePage(std::string_view rest, bool headOnly, Exchange& exchange) {
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return exchange.fail(404, "the address needs BALANCE/DEVICEID");
  auto balance = parseInt64(rest.substr(0, slash));
  if (!balance) return exchange.fail(400, "balance is not a whole number in range");
  std::string deviceId;
  if (!percentDecode(rest.substr(slash + 1), false, deviceId)) {
    return exchange.fail(400, "malformed percent-encoding");
  }
  if (deviceId.find('\0') != std::string::npos) return exchange.fail(400, "NUL byte in deviceID");
  if (auto why = checkDeviceId(deviceId)) return exchange.fail(400, *why);
  {
    std::shared_lock lock(board_.mutex());
    renderer_.render(board_, deviceId, *balance, pageBuffer_);
  }
  exchange.respond(200, kHtmlText, pageBuffer_, pageHeaders_, headOnly);
}

}  // namespace vm::scores
