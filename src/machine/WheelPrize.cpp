/*
 * Leaves the multiplication to mulCredits; nothing is rounded or limited here.
 */
#include "machine/WheelPrize.h"

#include "platform/Credits.h"

namespace vm {

std::int64_t wheelPrize(int multiple, long long bet) { return mulCredits(multiple, bet); }

}  // namespace vm
