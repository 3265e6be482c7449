// What velmora-scores answers, by path: the score post, the leaderboard page,
// the health check and the metrics. Routes::handle picks the handler; a new route goes
// there. A handler checks its request, reads the board (under its shared
// lock) and answers through its Exchange, or hands the request on to the
// writer through it. It never touches a socket, a connection's buffers, the
// client limits or the time-outs: those are the event loop's.
#pragma once

#include <string>
#include <string_view>

#include "board.h"
#include "http.h"
#include "metrics.h"
#include "options.h"
#include "page.h"
#include "storage.h"

namespace vm::scores {

// One request's way back to its client, kept by the event loop. A handler
// calls exactly one of respond, fail, submit and probe, and then nothing
// more on it: an answer may close the connection.
class Exchange {
 public:
  // Answers now. `extraHeaders` is zero or more complete "Name: value\r\n"
  // lines; `headOnly` leaves the body out (for HEAD).
  virtual void respond(int status, std::string_view contentType, std::string_view body, std::string_view extraHeaders,
                       bool headOnly) = 0;
  // Hands a checked post to the writer; the answer goes out once the post is
  // stored, or failed to be.
  virtual void submit(ScorePost post) = 0;
  // Asks the writer whether a post could be stored now; the answer goes out
  // when it says, or as a 503 when the database takes too long.
  virtual void probe(bool headOnly) = 0;

  // A plain-text answer of one line.
  void fail(int status, std::string_view reason);

 protected:
  ~Exchange() = default;
};

// The routes of one event loop (the page renderer keeps per-loop state, so
// every loop has its own).
class Routes {
 public:
  Routes(const ServerOptions& options, const Board& board, const Metrics& metrics);

  // Answers one complete request; `body` is its body.
  void handle(const RequestHead& head, std::string_view body, Exchange& exchange);

 private:
  void handlePost(const RequestHead& head, std::string_view body, Exchange& exchange);
  void handlePage(std::string_view rest, bool headOnly, Exchange& exchange);

  const std::string pageHeaders_;
  const Board& board_;
  const Metrics& metrics_;
  PageRenderer renderer_;
  std::string pageBuffer_;
};

}  // namespace vm::scores
