/*
 * Matches names exactly, case included, against kDebugButtons, and reports the build's tap
 * setting; compilation stops when VELMORA_DEBUG_BUTTONS is undefined.
 */
#include "machine/DebugButtons.h"

#include <algorithm>

#ifndef VELMORA_DEBUG_BUTTONS
#error "the build says whether the debug buttons take taps (VELMORA_DEBUG_BUTTONS)"
#endif

namespace vm {

bool isDebugButton(std::string_view name) {
  return std::find(kDebugButtons.begin(), kDebugButtons.end(), name) != kDebugButtons.end();
}

bool debugButtonsTakeTaps() { return VELMORA_DEBUG_BUTTONS; }

}  // namespace vm
