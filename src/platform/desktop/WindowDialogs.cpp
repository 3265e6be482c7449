/*
 * Draws the queue's current dialog as a layer of stage objects and turns taps or keys into its
 * answer. The queue calls present() and withdraw(), which build the layer and take it down, while
 * pump() keeps it topmost. A tap needs press() and then release() on the same button; keys go
 * through answerAt(). Both end in answer() with the button's label. The list of button objects
 * keeps the same order as the dialog's labels, so an index found in one is used in the other.
 */
#include "platform/desktop/WindowDialogs.h"

#include <algorithm>
#include <sstream>

#include "platform/Guard.h"

namespace vm::desktop {

namespace {

// The panel, in canvas units: the game's own colours, a gold frame, the answers as gold buttons.
constexpr double kPanelX = 80, kPanelW = 800, kPad = 50, kFrame = 6;
constexpr double kTitleSize = 52, kTitleH = 76, kMessageSize = 38, kLineH = 50, kGap = 36;
constexpr double kButtonH = 112, kButtonGap = 36, kLabelSize = 42;
// Lato's letters average about half their size in width: a line of the message holds this many.
constexpr std::size_t kLineChars = 34;
constexpr std::uint32_t kGold = 0xffd54a, kPanel = 0x2a1848, kText = 0xf4ecff, kLabel = 0x1b0f2e;

std::shared_ptr<MaskedWindow> box(double x, double y, double w, double h, std::uint32_t fill) {
  auto b = std::make_shared<MaskedWindow>();
  b->rect = Rect{x, y, w, h};
  b->fill = fill;
  b->mouseEnabled = false;
  return b;
}

std::shared_ptr<TextField> text(const std::string& name, const std::string& s, Rect at, double size,
                                std::uint32_t color, bool bold) {
  auto t = std::make_shared<TextField>();
  t->name = name;
  t->text = s;
  t->bounds = at;
  t->size = size;
  t->color = color;
  t->bold = bold;
  t->align = "center";
  return t;
}

// The message in lines that fit the panel, broken between words (a word longer than a line stands
// alone on its own); line breaks of the message are kept.
std::string wrap(const std::string& message) {
  std::string out, line, word;
  std::istringstream paragraphs(message);
  std::string paragraph;
  bool firstParagraph = true;
  while (std::getline(paragraphs, paragraph)) {
    // The break goes before every paragraph but the first, so a blank line survives while a final
    // line break adds nothing.
    if (!firstParagraph) out += "\n";
    firstParagraph = false;
    std::istringstream words(paragraph);
    line.clear();
    while (words >> word) {
      // The 1 is the joining space: a line of 30 takes a word of 3 (34 in all), but a word of 4
      // starts a new line. Sizes are in bytes, so an accented letter in UTF-8 counts more than
      // once.
      if (!line.empty() && line.size() + 1 + word.size() > kLineChars) {
        out += line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    out += line;
  }
  return out;
}

}  // namespace

// The stage shares ownership of the layer, which would otherwise stay on screen after this object.
WindowDialogs::~WindowDialogs() { takeDown(); }

void WindowDialogs::takeDown() {
  if (layer_) layer_->removeFromParent();
  layer_.reset();
  buttons_.clear();
  pressed_.reset();
}

void WindowDialogs::build(const Dialog& p) {
  takeDown();
  const std::string message = wrap(p.message);
  const int lines = message.empty() ? 0 : 1 + static_cast<int>(std::count(message.begin(), message.end(), '\n'));
  // Two message lines give 50 + 76 + 36 + 100 + 36 + 112 + 50 = 460; with no message its gap goes
  // too, leaving 324.
  const double panelH = kPad + kTitleH + (lines ? kGap + lines * kLineH : 0) + kGap + kButtonH + kPad;
  // Centred in the part of the canvas the device shows (the canvas is anchored to the top).
  const double shownH = stage_.deviceHeight() / stage_.canvasScale();
  // A panel taller than the shown part starts at the top edge instead of above it.
  const double top = std::max(0.0, (shownH - panelH) / 2);

  layer_ = std::make_shared<DisplayObject>();
  layer_->name = layer_->className = "dialog";
  // The dim takes every tap that misses the panel's buttons: the game behind waits for the answer.
  auto dim = std::make_shared<Button>();
  dim->name = "dim";
  // Reaches two canvas widths to either side and one shown height above and below, so areas beyond
  // the canvas are dimmed too.
  dim->bounds = Rect{-2 * kCanvasWidth, -shownH, 5 * kCanvasWidth, 3 * shownH};
  auto shade = box(dim->bounds.x, dim->bounds.y, dim->bounds.w, dim->bounds.h, 0x000000);
  shade->alpha = 0.6;
  dim->addChild(shade);
  layer_->addChild(dim);
  layer_->addChild(box(kPanelX - kFrame, top - kFrame, kPanelW + 2 * kFrame, panelH + 2 * kFrame, kGold));
  layer_->addChild(box(kPanelX, top, kPanelW, panelH, kPanel));
  const double inner = kPanelW - 2 * kPad;
  double y = top + kPad;
  layer_->addChild(text("title", p.title, Rect{kPanelX + kPad, y, inner, kTitleH}, kTitleSize, kGold, true));
  y += kTitleH;
  if (lines) {
    y += kGap;
    layer_->addChild(
        text("message", message, Rect{kPanelX + kPad, y, inner, lines * kLineH}, kMessageSize, kText, false));
    y += lines * kLineH;
  }
  y += kGap;
  const int n = static_cast<int>(p.buttons.size());
  // The inner width is 700: two buttons get (700 - 36) / 2 = 332 each, at x 130 and 498, while a
  // single one gets 420, centred at x 270.
  const double w = n == 1 ? inner * 0.6 : (inner - (n - 1) * kButtonGap) / n;
  double x = kPanelX + kPad + (n == 1 ? (inner - w) / 2 : 0);
  for (int i = 0; i < n; ++i) {
    auto b = std::make_shared<Button>();
    b->name = "button" + std::to_string(i + 1);
    b->bounds = Rect{x, y, w, kButtonH};
    b->addChild(box(x, y, w, kButtonH, kGold));
    b->addChild(text("label", p.buttons[static_cast<std::size_t>(i)], b->bounds, kLabelSize, kLabel, true));
    layer_->addChild(b);
    buttons_.push_back(b);
    x += w + kButtonGap;
  }
  stage_.root()->addChild(layer_);
}

void WindowDialogs::pump() {
  if (!layer_) return;
  const auto& top = stage_.root()->children();
  // The layer is moved only when something else is last among the root's children, the end that
  // addChild() fills.
  if (top.empty() || top.back() != layer_) {
    layer_->removeFromParent();
    stage_.root()->addChild(layer_);
  }
}

std::shared_ptr<Button> WindowDialogs::buttonAt(double px, double py) const {
  auto hit = stage_.hitTest(px, py);
  // The dim is a Button too but is not in the list, so a hit on it gives null.
  return std::find(buttons_.begin(), buttons_.end(), hit) != buttons_.end() ? hit : nullptr;
}

void WindowDialogs::press(double px, double py) { pressed_ = buttonAt(px, py); }

void WindowDialogs::release(double px, double py) {
  auto b = buttonAt(px, py);
  // Moving the press out clears it whatever follows, so each press serves one release. A release
  // with no press before it finds null here and answers nothing.
  auto pressed = std::move(pressed_);
  if (!b || b != pressed || !shown()) return;
  const auto i = static_cast<std::size_t>(std::find(buttons_.begin(), buttons_.end(), b) - buttons_.begin());
  // The label is copied so that it doesn't depend on the dialog staying in place during answer().
  const std::string label = shown()->buttons[i];
  guarded("dialog answer", [&] { answer(label); });
}

void WindowDialogs::answerAt(bool first) {
  if (!shown() || shown()->buttons.empty()) return;
  const auto& buttons = shown()->buttons;
  const std::string label = first ? buttons.front() : buttons.back();
  guarded("dialog answer", [&] { answer(label); });
}

std::optional<Rect> WindowDialogs::buttonRect(const std::string& label) const {
  if (!shown()) return std::nullopt;
  const auto& labels = shown()->buttons;
  const auto at = std::find(labels.begin(), labels.end(), label);
  // An unknown label gives no rectangle; of two equal labels the first is found.
  if (at == labels.end()) return std::nullopt;
  const auto& b = buttons_[static_cast<std::size_t>(at - labels.begin())];
  double x0, y0, x1, y1;
  const Affine m = stage_.globalTransform(*b);
  m.apply(b->bounds.x, b->bounds.y, x0, y0);
  m.apply(b->bounds.x + b->bounds.w, b->bounds.y + b->bounds.h, x1, y1);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vm::desktop
