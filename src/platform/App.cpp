/*
 * Turns a press and a release that hit the same button into one tap.
 */
#include "platform/App.h"

namespace vm {

void Pointer::press(double px, double py) { pressed_ = stage_.hitTest(px, py); }

void Pointer::release(double px, double py) {
  auto hit = stage_.hitTest(px, py);
  // The press is forgotten before tap() runs, so a second release cannot tap again.
  auto pressed = std::move(pressed_);
  pressed_ = nullptr;
  if (!hit || hit != pressed) return;
  if (beforeTap) beforeTap(hit, px, py);
  hit->tap();
}

}  // namespace vm
