/*
 * Turns the body of a score post into a ScoreForm, or into the HTTP status and text to refuse it
 * with. The body is split at '&', each pair is decoded and checked as text, and known fields are
 * collected by index; only then are the values judged, in a fixed order, so the first problem
 * found decides the answer. The device ID, device key and level checks keep no state and work on
 * text that is already percent-decoded.
 */
#include "form.h"

#include <array>

#include "protocol/ScoreProtocol.h"
#include "text.h"

namespace vm::scores {

namespace {

// Decodes one UTF-8 sequence of already validated text.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i) {
  // Reads continuation bytes without a bounds check, so the caller must have passed the text
  // through isValidUtf8 first. Example: E2 80 8B starts as 2, becomes 0x80, then 0x200B, and `i`
  // moves on by 3.
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  std::uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool isRefusedCodePoint(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) ||  // C0, DEL, C1 controls
         (cp >= 0x200B && cp <= 0x200F) ||           // zero-width and direction marks
         cp == 0x2028 || cp == 0x2029 ||             // line and paragraph separators
         (cp >= 0x202A && cp <= 0x202E) ||           // bidi embeddings and overrides
         (cp >= 0x2066 && cp <= 0x2069) ||           // bidi isolates
         cp == 0xFEFF;
}

void skipJsonSpace(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

}  // namespace

std::optional<std::string> checkDeviceId(std::string_view id) {
  if (id.empty()) return "empty deviceID";
  if (id.size() > kMaxDeviceIdBytes) return "deviceID too long";
  // Has to come before the loop below, which would read past the end on a sequence cut short.
  if (!isValidUtf8(id)) return "deviceID is not valid UTF-8";
  for (std::size_t i = 0; i < id.size();) {
    if (isRefusedCodePoint(nextCodePoint(id, i))) return "deviceID has a control character";
  }
  return std::nullopt;
}

bool isWellFormedDeviceKey(std::string_view key) {
  if (key.size() < kMinDeviceKeyChars || key.size() > kMaxDeviceKeyChars) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

// Accepts one object with one member and nothing after it but white space. The name is compared
// byte for byte, so a spelling with JSON escapes is refused.
std::optional<std::int32_t> parseLevelJson(std::string_view s) {
  std::size_t i = 0;
  skipJsonSpace(s, i);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  ++i;
  skipJsonSpace(s, i);
  // The one member's name, in quotes.
  constexpr std::string_view kName = protocol::kLevelNumberKey;
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  if (s.substr(i, kName.size()) != kName) return std::nullopt;
  i += kName.size();
  if (i >= s.size() || s[i] != '"') return std::nullopt;
  ++i;
  skipJsonSpace(s, i);
  if (i >= s.size() || s[i] != ':') return std::nullopt;
  ++i;
  skipJsonSpace(s, i);
  std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // Ten digits are enough for INT32_MAX and always fit an int64. 2147483648 passes this length
  // check and is refused by the range check at the end; "0" passes too and fails there for being
  // below 1.
  std::string_view digits = s.substr(start, i - start);
  // JSON has no leading zeros; a fraction, exponent or sign ends up here too.
  if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  skipJsonSpace(s, i);
  if (i >= s.size() || s[i] != '}') return std::nullopt;
  ++i;
  skipJsonSpace(s, i);
  if (i != s.size()) return std::nullopt;
  auto value = parseInt64(digits);
  if (!value || *value < 1 || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::variant<ScoreForm, FormError> parseScoreForm(std::string_view body) {
  enum Field { kStatus, kDeviceId, kScore, kUserData, kDeviceKey, kFieldCount };
  static constexpr std::array<std::string_view, kFieldCount> kNames = {protocol::kStatusField, protocol::kDeviceIdField,
                                                                       protocol::kScoreField, protocol::kUserDataField,
                                                                       protocol::kDeviceKeyField};
  std::array<std::optional<std::string>, kFieldCount> values;
  std::string name, value;

  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    // Stray separators, as in "a=1&&b=2" or a trailing '&', are harmless.
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view rawName = pair.substr(0, eq);
    // A name without '=' counts as present with an empty value, so it is not reported as missing.
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // This and the two text checks below also cover fields the server does not know: one bad pair
    // refuses the whole form.
    if (!percentDecode(rawName, true, name) || !percentDecode(rawValue, true, value)) {
      return FormError{400, "malformed percent-encoding"};
    }
    if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      return FormError{400, "NUL byte in form"};
    }
    if (!isValidUtf8(name) || !isValidUtf8(value)) return FormError{400, "form is not valid UTF-8"};
    for (int f = 0; f < kFieldCount; ++f) {
      if (name == kNames[f]) {
        // Tests whether the field was seen, not whether it holds text, so a repeat is refused even
        // after an empty first value.
        if (values[f]) return FormError{400, "repeated field: " + name};
        values[f] = value;
      }
    }
    // Fields we do not know are left alone, so a newer game can add some.
  }

  // The device key is left out here because its absence gets a 403 instead of a 400, and only once
  // the other fields have passed.
  for (int f : {kStatus, kDeviceId, kScore, kUserData}) {
    if (!values[f]) return FormError{400, "missing field: " + std::string(kNames[f])};
  }
  if (*values[kStatus] != protocol::kPostScoreStatus) return FormError{400, "unknown status"};
  if (auto why = checkDeviceId(*values[kDeviceId])) return FormError{400, *why};
  auto score = parseInt64(*values[kScore]);
  if (!score) return FormError{400, "score is not a whole number in range"};
  auto level = parseLevelJson(*values[kUserData]);
  if (!level) return FormError{400, "userData must be {\"levelNumber\": N} with N >= 1"};
  if (!values[kDeviceKey]) return FormError{403, "deviceKey required"};
  if (!isWellFormedDeviceKey(*values[kDeviceKey])) return FormError{400, "malformed deviceKey"};

  ScoreForm form;
  // Moving is fine at this point: no check reads `values` again.
  form.deviceId = std::move(*values[kDeviceId]);
  form.deviceKey = std::move(*values[kDeviceKey]);
  form.score = *score;
  form.level = *level;
  return form;
}

}  // namespace vm::scores
