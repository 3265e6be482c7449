// What the game and its score server (server/, velmora-scores) say to each
// other: the two addresses the game uses and the form of its score post. The
// game writes them (shell/Leaderboard.cpp) and the server reads them
// (server/src/routes.cpp and form.cpp) from this one place, so the two cannot
// drift apart. Header only, on the standard library alone: the game's core,
// its web build and the server all compile it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm::protocol {

// POST, an URL-encoded form of the fields below: stores the player's score.
inline constexpr std::string_view kPostPath = "/post/velmo/score/";
// GET kPagePrefix + BALANCE + "/" + DEVICEID: the leaderboard page for the
// game's web view (BALANCE is shown to a player not on the board yet).
inline constexpr std::string_view kPagePrefix = "/get/velmo/webviewleaderboard/alltime/";

// The fields of the score post.
inline constexpr std::string_view kStatusField = "status";
inline constexpr std::string_view kDeviceIdField = "deviceID";
inline constexpr std::string_view kScoreField = "score";  // the balance, a whole number
inline constexpr std::string_view kUserDataField = "userData";
inline constexpr std::string_view kDeviceKeyField = "deviceKey";
// The status field's one value.
inline constexpr std::string_view kPostScoreStatus = "postScore";

// userData is a JSON object with one member, the player's level (from 1):
// {"levelNumber": N}.
inline constexpr std::string_view kLevelNumberKey = "levelNumber";

inline std::string levelUserData(std::int64_t level) {
  std::string json = "{\"";
  json += kLevelNumberKey;
  json += "\": ";
  json += std::to_string(level);
  json += '}';
  return json;
}

}  // namespace vm::protocol
