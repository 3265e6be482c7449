// Text helpers shared by the request parser, the form checks and the page:
// percent-decoding, UTF-8 checks, strict integers, HTML escaping and the
// grouped number format the game uses everywhere ("5,000").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::scores {

// Decodes %XX escapes (and '+' as a space when plusIsSpace, as HTML forms do).
// Returns false on a malformed escape such as "%zz" or a '%' at the end.
bool percentDecode(std::string_view in, bool plusIsSpace, std::string& out);

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view s);

// A whole decimal number in the 64-bit range: an optional '-' and digits,
// nothing else ("1e9", "12abc", "+5", " 7" and "" are refused).
std::optional<std::int64_t> parseInt64(std::string_view s);

// Escapes & < > " ' so that text can go into element content and attribute values.
void appendEscaped(std::string& out, std::string_view text);
std::string htmlEscape(std::string_view text);

// 1234567 -> "1,234,567", -5000 -> "-5,000".
std::string groupThousands(std::int64_t value);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string_view trimSpaces(std::string_view s);

}  // namespace vm::scores
