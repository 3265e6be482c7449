// The HTTP front of velmora-scores: one event-loop thread that reads
// requests, checks them, renders pages and hands valid posts to the writer.
#pragma once

#include <memory>

#include "options.h"
#include "storage.h"

namespace velmora::scores {

// Loads the board from `storage`, listens and serves until SIGTERM or
// SIGINT. Returns the process exit status. Throws StorageError when the
// board cannot be loaded.
int runServer(const ServerOptions& options, std::unique_ptr<Storage> storage);

}  // namespace velmora::scores
