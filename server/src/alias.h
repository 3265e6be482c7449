// Players are shown by a short made-up name, never by their device
// identifier: "Lucky Otter 4821". The name is a pure function of the
// identifier, so every server process shows the same name for the same
// player without sharing anything.
#pragma once

#include <string>
#include <string_view>

namespace vm::scores {

std::string aliasFor(std::string_view deviceId);

// Lower-case hex SHA-256 with a fixed domain prefix.
std::string sha256Hex(std::string_view domain, std::string_view text);

}  // namespace vm::scores
