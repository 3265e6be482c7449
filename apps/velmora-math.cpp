// velmora-math: the machines' numbers for review outside the game.
//
//   velmora-math table N   every stop triple of machine N (1..9) over all half steps, one line
//                          each "r1 r2 r3 multiple", reel 1 outermost, each reel ascending from 0
//   velmora-math rtp [N]   the exact odds of machine N, or of all nine: return to player without
//                          and with the wheel, hit rate, spread, largest win and wheel chance
//
// The table is what the evaluator pays, so it can be checked line by line against a paytable
// worked out by hand; the odds are worked out from the same tables, exactly, as fractions.
#include <cstdio>
#include <exception>
#include <string>

#include "machine/Evaluator.h"
#include "machine/Odds.h"
#include "platform/Text.h"

namespace {

int usage() {
  std::fputs("usage: velmora-math table N | velmora-math rtp [N]   (N = machine 1..9)\n", stderr);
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

void printOdds(int machine) {
  const vm::MachineOdds o = vm::machineOdds(machine);
  auto line = [](const char* what, const vm::Fraction& f, bool percent) {
    std::printf("  %-28s %12.6f%s   = %s\n", what, percent ? 100 * f.value() : f.value(), percent ? " %" : "  ",
                f.text().c_str());
  };
  std::printf("machine %d\n", machine);
  line("return, reels only", o.baseReturn, true);
  line("return with the wheel", o.returnWithWheel, true);
  line("hit rate", o.hitRate, true);
  line("wheel chance", o.wheelChance, true);
  std::printf("  %-28s %12.6f x the bet\n", "standard deviation per spin", o.stdDev);
  std::printf("  %-28s %12lld x the bet\n", "largest reel win", static_cast<long long>(o.largestMultiple));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "rtp" && argc <= 3) {
    int machine = 0;
    if (argc == 3 && !parseMachine(argv[2], machine)) return usage();
    for (int m = 1; m <= 9; ++m)
      if (machine == 0 || m == machine) printOdds(m);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 3 || std::string(argv[1]) != "table") return usage();
  int machine = 0;
  if (!parseMachine(argv[2], machine)) return usage();
  printTable(machine);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
