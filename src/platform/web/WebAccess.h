#pragma once
// The page's accessible layer: one real element over the canvas for each control on screen, named
// and placed where the control is drawn, so a screen reader (and its touch exploration) meets the
// game's controls; and the live region where the game's announcements are read out.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/access/Focus.h"

namespace vm::web {

// The controls, the figures shown, the tables and the focus as the page's layer takes them (JSON):
// each one's id, name, role, state and tap area in CSS pixels (toCss turns device pixels into
// them), in reading order; read from the focus's last refresh.
class AccessLayer {
 public:
  // The layer's JSON when it says something other than the one last returned, else nothing.
  std::optional<std::string> update(const access::Focus& focus, const std::function<Rect(const Rect&)>& toCss);

 private:
  std::vector<const access::Control*> shown_;  // this frame's controls and figures, in reading order
  std::string key_, next_;                     // what the last layer and this frame's say
  bool sent_ = false;
};

// The game's announcements, read out by the page's live region (politely: after what a screen
// reader is saying).
class PageAnnouncer : public Announcer {
 public:
  void announce(const std::string& text) override;
};

// The browser's prefers-reduced-motion, as it is now (the player may change it while playing).
bool pageReducesMotion();

}  // namespace vm::web
