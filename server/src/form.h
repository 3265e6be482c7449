// The score post as the game sends it: an URL-encoded form with status,
// deviceID, score, userData ({"levelNumber": N}) and deviceKey. Everything
// here is pure checking; nothing touches storage until a form passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vm::scores {

inline constexpr std::size_t kMaxDeviceIdBytes = 128;
inline constexpr std::size_t kMinDeviceKeyChars = 32;
inline constexpr std::size_t kMaxDeviceKeyChars = 128;

struct ScoreForm {
  std::string deviceId;
  std::string deviceKey;
  std::int64_t score = 0;
  std::int32_t level = 1;
};

struct FormError {
  int status;          // 400 for a malformed form, 403 when the key is missing
  std::string reason;  // short plain text for the answer
};

std::variant<ScoreForm, FormError> parseScoreForm(std::string_view body);

// Device identifiers come from the ads service; we take any printable text of
// bounded length. Control characters, line separators and bidi overrides are
// refused so that an identifier cannot disguise itself where it is shown.
// Returns the reason when the identifier is refused.
std::optional<std::string> checkDeviceId(std::string_view id);

// The per-installation secret: 32 to 128 characters of the base64 or hex
// alphabets (32 hex digits are 128 bits).
bool isWellFormedDeviceKey(std::string_view key);

// userData: a JSON object whose only member is levelNumber, a whole number >= 1.
std::optional<std::int32_t> parseLevelJson(std::string_view json);

}  // namespace vm::scores
