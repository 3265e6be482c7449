#pragma once
// What a player who cannot see the reels hears of a spin: the symbols the reels stopped on and what
// each count paid, in the words the machine prints. The machine says them through the announcer.
#include <cstdint>
#include <string>

#include "machine/CreditCount.h"
#include "machine/Evaluator.h"

namespace vm {

// "Cherry, Cherry, Bar"; the wheel symbol on reel 3 is "Wheel", a stop between symbols "Blank".
std::string reelsSaid(const Evaluation& e, bool wheelOnReel3);

// A cell of the pay table: "Cherry", "Red 7 or Seven", "Any bar", "Any".
std::string cellSaid(catalogue::ClassMask mask);

// The end of a count: "Win 120, balance 5,117", "Big win 3,600, ...", "No win, balance 4,997";
// tier is the big win's (0 none, 1 big, 2 huge, 3 mega).
std::string countSaid(CountFor source, std::int64_t amount, int tier, std::int64_t balance);

}  // namespace vm
