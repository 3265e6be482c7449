#pragma once
// The messages between the game and its page process (velmora-page, RemotePage): a line each, its
// first word the verb; text is escaped (\\ and \n) so that it stays on its line.
#include <string>

namespace vm::desktop::page {

struct Message {
  std::string verb, rest;
};

// Takes the first whole line off `buffer`; false while there is none.
inline bool next(std::string& buffer, Message& out) {
  const std::size_t end = buffer.find('\n');
  if (end == std::string::npos) return false;
  const std::string line = buffer.substr(0, end);
  buffer.erase(0, end + 1);
  const std::size_t space = line.find(' ');
  out.verb = line.substr(0, space);
  out.rest = space == std::string::npos ? "" : line.substr(space + 1);
  return true;
}

inline std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

inline std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[i + 1] == 'n' ? '\n' : s[i + 1];
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace vm::desktop::page
