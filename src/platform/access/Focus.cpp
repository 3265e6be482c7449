#include "platform/access/Focus.h"

#include <algorithm>

#include "platform/Guard.h"

namespace vm::access {

namespace {
constexpr double kRingGap = 4;    // canvas units between the art and the ring
constexpr double kRingInner = 6;  // the bright band
constexpr double kRingOuter = 4;  // the dark band around it, so the ring shows on light art too
constexpr std::uint32_t kRingBright = 0xffe14d;
constexpr std::uint32_t kRingDark = 0x05020a;
constexpr std::size_t kCoveredKept = 8;

void band(DisplayObject& ring, double x, double y, double w, double h, double t, std::uint32_t colour) {
  const Rect sides[] = {{x, y, w, t}, {x, y + h - t, w, t}, {x, y + t, t, h - 2 * t}, {x + w - t, y + t, t, h - 2 * t}};
  for (const Rect& r : sides) {
    auto bar = std::make_shared<MaskedWindow>();
    bar->rect = r;
    bar->fill = colour;
    bar->mouseEnabled = false;
    ring.addChild(bar);
  }
}
}  // namespace

Focus::Focus(Stage& stage) : stage_(stage) {}

Focus::~Focus() {
  if (ring_) ring_->removeFromParent();
}

const Control* Focus::focused() const {
  for (const Control& c : controls_)
    if (c.id == focused_) return &c;
  return nullptr;
}

void Focus::refresh() {
  Screen read = access::screen(stage_);
  controls_ = std::move(read.stops);
  readouts_ = std::move(read.readouts);
  tables_ = std::move(read.tables);
  auto present = [this](const std::string& id) {
    return std::any_of(controls_.begin(), controls_.end(), [&](const Control& c) { return c.id == id; });
  };
  if (!focused_.empty() && !present(focused_)) {
    covered_.push_back(focused_);
    if (covered_.size() > kCoveredKept) covered_.erase(covered_.begin());
    focused_.clear();
    // The latest covered control that is back takes the focus again (the pop-up over it closed);
    // those covered after it went with that pop-up. Else the focus goes into what covered it.
    for (std::size_t i = covered_.size(); i-- > 0;)
      if (present(covered_[i])) {
        setFocus(covered_[i]);
        covered_.resize(i);
        break;
      }
    if (focused_.empty() && !controls_.empty()) setFocus(controls_.front().id);
  }
  tell();
  placeRing();
}

void Focus::setFocus(const std::string& id) {
  focused_ = id;
  tell();
}

void Focus::tell() {
  const Control* c = focused();
  if (!c) {
    told_.clear();
    return;
  }
  // Told again when the focused control changes what it says (a switch turned, Spin disabled).
  std::string says = c->id + "\n" + c->name + (c->on ? (*c->on ? "+" : "-") : "") + (c->enabled ? "" : "x");
  if (says == told_) return;
  told_ = std::move(says);
  if (onFocus) onFocus(*c);
}

void Focus::move(int step) {
  if (controls_.empty()) return;
  const int n = static_cast<int>(controls_.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (controls_[static_cast<std::size_t>(i)].id == focused_) at = i;
  const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
  setFocus(controls_[static_cast<std::size_t>(next)].id);
}

bool Focus::tap(const Control& c) {
  if (!c.enabled) return false;
  bool took = false;
  auto button = c.button;
  guarded("key tap", [&] { took = button->tap(); });
  return took;
}

bool Focus::key(Key key) {
  if (!isFocusKey(key)) return false;
  refresh();
  switch (key) {
    case Key::Tab: move(1); break;
    case Key::ShiftTab: move(-1); break;
    case Key::Enter:
    case Key::Space:
      if (const Control* c = focused()) {
        tap(Control(*c));
      } else if (key == Key::Space) {
        for (const Control& p : controls_)
          if (p.primary && p.enabled) {
            tap(Control(p));
            break;
          }
      }
      break;
    default: break;
  }
  refresh();
  return true;
}

bool Focus::focusOn(const std::string& id) {
  refresh();
  for (const Control& c : controls_)
    if (c.id == id) {
      if (focused_ != id) setFocus(id);
      placeRing();
      return true;
    }
  return false;
}

void Focus::clear() {
  focused_.clear();
  told_.clear();
  covered_.clear();
  placeRing();
}

bool Focus::activate(const std::string& id) {
  if (!focusOn(id)) return false;
  const bool took = tap(Control(*focused()));
  refresh();
  return took;
}

void Focus::placeRing() {
  const Control* c = focused();
  if (!c) {
    if (ring_) ring_->visible = false;
    return;
  }
  if (!ring_) {
    ring_ = std::make_shared<DisplayObject>();
    ring_->name = "focusRing";
    ring_->mouseEnabled = false;
  }
  // Above everything the game shows: the last child of the stage.
  const auto& top = stage_.root()->children();
  if (top.empty() || top.back() != ring_) stage_.root()->addChild(ring_);
  ring_->visible = true;
  // The ring is drawn in canvas units, so it scales with the art it goes round.
  const double s = stage_.canvasScale();
  const double x = (c->drawn.x - stage_.canvasOffsetX()) / s, y = c->drawn.y / s;
  const double w = c->drawn.w / s, h = c->drawn.h / s;
  while (!ring_->children().empty()) ring_->removeChild(ring_->children().back());
  const double g = kRingGap + kRingInner;
  band(*ring_, x - g - kRingOuter, y - g - kRingOuter, w + 2 * (g + kRingOuter), h + 2 * (g + kRingOuter), kRingOuter,
       kRingDark);
  band(*ring_, x - g, y - g, w + 2 * g, h + 2 * g, kRingInner, kRingBright);
}

}  // namespace vm::access
