#pragma once
// A cheap fingerprint of everything the renderer draws from the display tree: which objects are
// shown, where and how (position, scale, rotation, alpha, tint, bounds, picture, text, mask).
// The window draws a frame only when it differs from the last drawn one, so a still screen costs
// no drawing at all while its timers keep running.
#include <cstdint>

#include "platform/stage/Stage.h"

namespace vm::desktop {

std::uint64_t frameSignature(const Stage& stage);

}  // namespace vm::desktop
