#pragma once
// Small text helpers shared by the game and its tools: the shortest decimal form of a number
// (2, 2.5, -1), as the debug texts and the scenario runner print values.
#include <string>
#include <utility>
#include <vector>

namespace vm {

// Shortest decimal text that reads back as the same double; whole values carry no ".0".
std::string shortestDecimal(double v);

// An HTML form body in the standard URL encoding (spaces as '+', everything else but letters,
// digits and "-._*" as %XX), fields in the order given.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace vm
