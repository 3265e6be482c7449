#pragma once
// The machine screens' debug buttons: small tools for a tester, in every machine's artwork beneath
// the control bar (the height button stretches the screen a further step at each tap). The test
// and scenario builds wire them; the shipped desktop and web games hide them unwired, so a stray
// finger reaches whatever lies beneath and the keys and a screen reader never meet them. The build
// decides which: VELMORA_DEBUG_BUTTONS, a CMake option that the desktop and web presets turn off.
#include <array>
#include <string_view>

namespace vm {

inline constexpr std::array<std::string_view, 3> kDebugButtons{"capabilities", "stageHeight", "reset"};

bool isDebugButton(std::string_view name);

// Whether this build's debug buttons take taps.
bool debugButtonsTakeTaps();

}  // namespace vm
