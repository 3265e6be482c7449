// The HTTP front of velmora-scores, put together: the board loaded from
// storage, the listening sockets, `--threads` event loops (event_loop.h) with
// their routes (routes.h) and the writer threads (writer.h), until shutdown.
#pragma once

#include <memory>

#include "options.h"
#include "storage.h"

namespace vm::scores {

// Loads the board from `storage`, listens and serves until SIGTERM or
// SIGINT. Returns the process exit status. Throws StorageError when the
// board cannot be loaded.
int runServer(const ServerOptions& options, std::unique_ptr<Storage> storage);

}  // namespace vm::scores
