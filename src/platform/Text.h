#pragma once
// Small text helpers shared by the game and its tools: the shortest decimal form of a number
// (2, 2.5, -1), as the debug texts and the scenario runner print values.
#include <string>

namespace vm {

// Shortest decimal text that reads back as the same double; whole values carry no ".0".
std::string shortestDecimal(double v);

}  // namespace vm
