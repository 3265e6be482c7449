#pragma once
// Calm motion: for a player whom movement on screen makes unwell, the celebrations move less and
// nothing flashes more than three times a second. Only what is drawn changes: every timer of play
// and crediting runs the same either way.
#include "platform/services/Services.h"

namespace vm::access {

// The profile key of the settings overlay's switch. Unset until the player sets it; until then the
// system's own reduced-motion setting decides, where the platform has one.
inline constexpr const char* kCalmMotionKey = "calmMotion";

// Whether the game moves calmly now. Asked each time an animation starts, so that a change of the
// switch or of the system's setting shows from the next one.
bool calmMotion(const ProfileStore& store, const Services& services);

}  // namespace vm::access
