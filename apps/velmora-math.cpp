// velmora-math: the machines' numbers for review outside the game.
//
//   velmora-math table N   every stop triple of machine N (1..9) over all half steps, one line
//                          each "r1 r2 r3 multiple", reel 1 outermost, each reel ascending from 0
//
// The table is what the evaluator pays, so it can be checked line by line against a paytable
// worked out by hand.
#include <cstdio>
#include <exception>
#include <string>

#include "machine/Evaluator.h"
#include "platform/Text.h"

namespace {

int usage() {
  std::fputs("usage: velmora-math table N   (N = machine 1..9)\n", stderr);
  return 2;
}

bool parseMachine(const char* text, int& machine) {
  try {
    std::size_t used = 0;
    machine = std::stoi(text, &used);
    return used == std::string(text).size() && machine >= 1 && machine <= 9;
  } catch (const std::exception&) {
    return false;
  }
}

void printTable(int machine) {
  const double top[3] = {vm::topStop(machine, 1), vm::topStop(machine, 2), vm::topStop(machine, 3)};
  std::string out;
  for (double a = 0; a <= top[0]; a += 0.5) {
    for (double b = 0; b <= top[1]; b += 0.5) {
      for (double c = 0; c <= top[2]; c += 0.5) {
        const vm::Evaluation e = vm::evaluate(machine, a, b, c);
        out += vm::shortestDecimal(a);
        out += ' ';
        out += vm::shortestDecimal(b);
        out += ' ';
        out += vm::shortestDecimal(c);
        out += ' ';
        out += std::to_string(e.multiple);
        out += '\n';
      }
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "table") return usage();
  int machine = 0;
  if (!parseMachine(argv[2], machine)) return usage();
  printTable(machine);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
