// PostgreSQL engine: several server processes share one database. A batch
// is one statement (arrays unnested into an upsert), so it is one round trip
// and one transaction; rows are sent in device order so that two processes
// lock shared rows in the same order.
#include <libpq-fe.h>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "storage.h"
#include "text.h"

namespace vm::scores {

// [SECTIONS]
//   Statements and helpers
//   The PostgreSQL storage
//   Opening

// ---- Statements and helpers ---------------------------------------------------------------------

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id          BIGSERIAL PRIMARY KEY,
  device_id   TEXT    NOT NULL UNIQUE,
  key_hash    TEXT    NOT NULL,
  best        BIGINT  NOT NULL,
  best_at     BIGINT  NOT NULL,
  latest      BIGINT  NOT NULL,
  level       INTEGER NOT NULL,
  posts       BIGINT  NOT NULL,
  created_at  BIGINT  NOT NULL,
  updated_at  BIGINT  NOT NULL,
  -- the transaction that wrote the row last: other server processes read
  -- what changed since the oldest transaction that was still open last time
  txid        xid8    NOT NULL DEFAULT pg_current_xact_id()
);
CREATE INDEX IF NOT EXISTS players_txid ON players (txid)
)sql";

// The key check sits in the WHERE of the update: a post with another key
// matches no row, so RETURNING leaves it out and nothing changes.
constexpr const char* kUpsert = R"sql(
INSERT INTO players (device_id, key_hash, best, best_at, latest, level, posts, created_at, updated_at)
SELECT d, k, s, t, s, l, 1, t, t
FROM unnest($1::text[], $2::text[], $3::bigint[], $4::bigint[], $5::integer[]) AS u(d, k, s, t, l)
ON CONFLICT (device_id) DO UPDATE SET
  best     = GREATEST(players.best, excluded.best),
  best_at  = CASE WHEN excluded.best > players.best THEN excluded.best_at ELSE players.best_at END,
  latest   = excluded.latest,
  level    = excluded.level,
  posts    = players.posts + 1,
  updated_at = excluded.updated_at,
  txid     = pg_current_xact_id()
WHERE players.key_hash = excluded.key_hash
RETURNING device_id, id, best, best_at, latest, level, posts
)sql";

constexpr const char* kSelectRows = "SELECT id, device_id, best, best_at, latest, level, posts FROM players";
constexpr const char* kSelectChanged =
    "SELECT id, device_id, best, best_at, latest, level, posts FROM players WHERE txid >= $1::xid8";

// Array literal for a text[] parameter: every element quoted, with '"' and
// '\' escaped, so any identifier arrives as the same text.
void appendArrayText(std::string& out, std::string_view value) {
  out.push_back('"');
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

std::int64_t number(const PGresult* r, int row, int col) {
  auto v = parseInt64(std::string_view(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))));
  if (!v) throw StorageError("unexpected value from PostgreSQL");
  return *v;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// ---- The PostgreSQL storage ---------------------------------------------------------------------

class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(std::string conninfo) : conninfo_(std::move(conninfo)) {
    try {
      connect();
    } catch (...) {
      if (conn_) PQfinish(conn_);
      throw;
    }
  }
  ~PostgresStorage() override {
    if (conn_) PQfinish(conn_);
  }

  std::vector<std::optional<PlayerRow>> applyBatch(std::span<const ScorePost> posts) override {
    std::vector<std::size_t> order(posts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return posts[a].deviceId < posts[b].deviceId; });

    std::string devices = "{", keys = "{", scores = "{", times = "{", levels = "{";
    for (std::size_t n = 0; n < order.size(); ++n) {
      const ScorePost& p = posts[order[n]];
      if (n > 0) {
        devices += ',';
        keys += ',';
        scores += ',';
        times += ',';
        levels += ',';
      }
      appendArrayText(devices, p.deviceId);
      appendArrayText(keys, p.keyHash);
      scores += std::to_string(p.score);
      times += std::to_string(p.atMicros);
      levels += std::to_string(p.level);
    }
    for (std::string* s : {&devices, &keys, &scores, &times, &levels}) *s += '}';
    const char* values[5] = {devices.c_str(), keys.c_str(), scores.c_str(), times.c_str(), levels.c_str()};

    // Two processes can still meet on the same rows in another order through
    // a retry or a new row; PostgreSQL then aborts one, which we simply redo.
    for (int attempt = 0;; ++attempt) {
      Result r(PQexecPrepared(conn_, "upsert", 5, values, nullptr, nullptr, 0));
      if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) return collect(r.get(), posts);
      const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
      std::string code = state ? state : "";
      if (attempt < 3 && (code == "40P01" || code == "40001")) continue;
      throw StorageError(std::string("store scores: ") + errorText(), brief());
    }
  }

  void forEachPlayer(const std::function<void(PlayerRow&&)>& sink) override {
    // Taken before the read: whatever was still open then is read again by
    // the next forEachChange.
    std::string horizon = oldestOpenTransaction();
    streamRows(kSelectRows, nullptr, sink);
    horizon_ = std::move(horizon);
  }

  void forEachChange(const std::function<void(PlayerRow&&)>& sink) override {
    if (horizon_.empty()) return forEachPlayer(sink);
    std::string horizon = oldestOpenTransaction();
    streamRows(kSelectChanged, horizon_.c_str(), sink);
    horizon_ = std::move(horizon);
  }

  void reconnect() override {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    try {
      connect();
    } catch (...) {
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw;
    }
  }

  bool shared() const override { return true; }

  bool connected() const override { return conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK; }

  std::optional<std::string> check(bool write) override {
    if (!connected()) return std::string("PostgreSQL unreachable");
    if (!write) return std::nullopt;
    // What a post needs: a write to the table. It changes no row and is
    // rolled back, but a read-only server or session (a standby, or
    // default_transaction_read_only) refuses it as it would a post.
    Result begun(PQexec(conn_, "BEGIN"));
    Result r(PQexec(conn_, "UPDATE players SET posts = posts WHERE false"));
    bool ok = PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    const char* state = ok ? nullptr : PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    Result(PQexec(conn_, "ROLLBACK"));
    if (ok) return std::nullopt;
    // 25006: read_only_sql_transaction.
    if (state && std::string_view(state) == "25006") return std::string("PostgreSQL is read-only");
    return brief();
  }

  std::unique_ptr<Storage> another() override { return std::make_unique<PostgresStorage>(conninfo_); }

 private:
  std::string brief() const { return connected() ? "PostgreSQL refused the write" : "PostgreSQL unreachable"; }

  // libpq's message, which may run over several lines (a detail, a hint),
  // as one line for the log.
  std::string errorText() const {
    std::string out;
    for (const char* c = conn_ ? PQerrorMessage(conn_) : "no connection"; *c; ++c) {
      bool space = *c == '\n' || *c == '\r' || *c == '\t' || *c == ' ';
      if (space) {
        if (!out.empty() && out.back() != ' ') out += ' ';
      } else {
        out += *c;
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  // Notices (a table that exists already, say) are not failures; libpq would
  // print each on standard error.
  static void ignoreNotice(void*, const char*) {}

  void connect() {
    conn_ = PQconnectdb(conninfo_.c_str());
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      std::string why = conn_ ? errorText() : "out of memory";
      if (conn_) PQfinish(conn_);
      conn_ = nullptr;
      throw StorageError("cannot connect to PostgreSQL: " + why, "PostgreSQL unreachable");
    }
    PQsetNoticeProcessor(conn_, &PostgresStorage::ignoreNotice, nullptr);
    // Several processes may start at once: the advisory lock keeps their
    // CREATE TABLE statements from racing each other.
    run("BEGIN");
    run("SELECT pg_advisory_xact_lock(7254100)");
    run(kSchema);
    run("COMMIT");
    Result r(PQprepare(conn_, "upsert", kUpsert, 5, nullptr));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      throw StorageError(std::string("prepare: ") + errorText(), brief());
    }
  }

  void run(const char* sql) {
    Result r(PQexec(conn_, sql));
    auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string why = errorText();
      Result(PQexec(conn_, "ROLLBACK"));
      throw StorageError("set up schema: " + why, brief());
    }
  }

  std::string oldestOpenTransaction() {
    Result r(PQexec(conn_, "SELECT pg_snapshot_xmin(pg_current_snapshot())::text"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
      throw StorageError(std::string("read snapshot: ") + errorText(), brief());
    }
    return PQgetvalue(r.get(), 0, 0);
  }

  void streamRows(const char* sql, const char* param, const std::function<void(PlayerRow&&)>& sink) {
    int sent = param ? PQsendQueryParams(conn_, sql, 1, nullptr, &param, nullptr, nullptr, 0) : PQsendQuery(conn_, sql);
    if (!sent) throw StorageError(std::string("read players: ") + errorText(), brief());
    PQsetSingleRowMode(conn_);
    std::string error;
    while (PGresult* raw = PQgetResult(conn_)) {
      Result r(raw);
      ExecStatusType status = PQresultStatus(raw);
      if (status == PGRES_SINGLE_TUPLE) {
        if (!error.empty()) continue;  // drain the rest after a failing sink
        try {
          PlayerRow row;
          row.id = number(raw, 0, 0);
          row.deviceId.assign(PQgetvalue(raw, 0, 1), static_cast<std::size_t>(PQgetlength(raw, 0, 1)));
          row.best = number(raw, 0, 2);
          row.bestAt = number(raw, 0, 3);
          row.latest = number(raw, 0, 4);
          row.level = static_cast<std::int32_t>(number(raw, 0, 5));
          row.posts = number(raw, 0, 6);
          sink(std::move(row));
        } catch (const std::exception& e) {
          error = e.what();
        }
      } else if (status != PGRES_TUPLES_OK && error.empty()) {
        error = std::string("read players: ") + errorText();
      }
    }
    if (!error.empty()) throw StorageError(error, brief());
  }

  std::vector<std::optional<PlayerRow>> collect(const PGresult* r, std::span<const ScorePost> posts) {
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(posts.size());
    for (std::size_t i = 0; i < posts.size(); ++i) index.emplace(posts[i].deviceId, i);
    std::vector<std::optional<PlayerRow>> results(posts.size());
    for (int row = 0; row < PQntuples(r); ++row) {
      std::string_view device(PQgetvalue(r, row, 0), static_cast<std::size_t>(PQgetlength(r, row, 0)));
      auto it = index.find(device);
      if (it == index.end()) throw StorageError("PostgreSQL returned a row that was not posted");
      PlayerRow out;
      out.deviceId = std::string(device);
      out.id = number(r, row, 1);
      out.best = number(r, row, 2);
      out.bestAt = number(r, row, 3);
      out.latest = number(r, row, 4);
      out.level = static_cast<std::int32_t>(number(r, row, 5));
      out.posts = number(r, row, 6);
      results[it->second] = std::move(out);
    }
    return results;
  }

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  std::string horizon_;  // oldest transaction open at the last read, as text
};

}  // namespace

// ---- Opening ------------------------------------------------------------------------------------

std::unique_ptr<Storage> openPostgres(const std::string& conninfo) {
  return std::make_unique<PostgresStorage>(conninfo);
}

}  // namespace vm::scores
