#include "platform/access/Tree.h"

#include <algorithm>

namespace vm::access {

namespace {

bool drawsSomething(const DisplayObject& o) {
  if (o.kind() == Kind::Button) return true;
  const auto* clip = dynamic_cast<const Clip*>(&o);
  return clip && !clip->currentPicture().empty();
}

struct Walk {
  const Stage& stage;
  Rect canvas;  // the canvas in device pixels
  std::vector<Control> found;
  std::vector<Control> texts;
  std::vector<std::string> unnamed;

  bool covers(const Rect& r) const {
    const double slack = 1;
    return r.x <= canvas.x + slack && r.y <= canvas.y + slack && r.x + r.w >= canvas.x + canvas.w - slack &&
           r.y + r.h >= canvas.y + canvas.h - slack;
  }

  void visit(const DisplayObject& node, const std::string& parentId) {
    if (!node.visible || node.alpha <= 0) return;
    const std::string own = node.name.empty() ? node.className : node.name;
    const std::string id = parentId.empty() ? own : parentId + "/" + own;
    if (drawsSomething(node) && node.bounds.w > 0 && node.bounds.h > 0) {
      const Rect box = stage.deviceBox(node);
      if (covers(box)) {
        found.clear();
        texts.clear();
      }
      if (node.kind() == Kind::Button) add(static_cast<const Button&>(node), id, box);
    }
    if (node.kind() == Kind::Text) read(static_cast<const TextField&>(node), id);
    for (const auto& child : node.children()) visit(*child, id);
  }

  void read(const TextField& t, const std::string& id) {
    const char* what = readoutFor(t.name);
    if (!what || t.text.empty()) return;
    Control c;
    c.id = id;
    c.name = std::string(what) + " " + t.text;
    c.role = Role::Text;
    c.enabled = false;
    c.drawn = c.tap = stage.deviceBox(t);
    texts.push_back(std::move(c));
  }

  void add(const Button& b, const std::string& id, const Rect& box) {
    const Label* label = labelFor(b.name, b.className);
    if (!label) unnamed.push_back(id);
    if (label && label->role == Role::None) return;
    Control c;
    c.id = id;
    c.name = !b.accessName.empty() ? b.accessName : label ? label->name : (b.name.empty() ? b.className : b.name);
    c.role = label ? label->role : Role::Button;
    c.primary = label && label->primary;
    c.enabled = b.mouseEnabled && b.onTap != nullptr;
    // A switch shows its state on its frames: the first is on.
    if (c.role == Role::Switch) c.on = b.currentFrame == 1;
    c.drawn = box;
    c.tap = box;
    c.button = std::static_pointer_cast<Button>(std::const_pointer_cast<DisplayObject>(b.shared_from_this()));
    // The same path twice (two pop-ups of one kind) stays two controls.
    int same = 0;
    for (const Control& f : found)
      if (f.id == c.id || f.id.rfind(c.id + "#", 0) == 0) ++same;
    if (same > 0) c.id += "#" + std::to_string(same + 1);
    found.push_back(std::move(c));
  }
};

}  // namespace

// Rows from the top, each read from the left: a control joins the row of the first control of it
// when its middle lies within that control's height.
void readingOrder(std::vector<Control>& cs) {
  auto midY = [](const Control& c) { return c.drawn.y + c.drawn.h / 2; };
  std::stable_sort(cs.begin(), cs.end(), [&](const Control& a, const Control& b) { return midY(a) < midY(b); });
  std::size_t start = 0;
  while (start < cs.size()) {
    const Rect& head = cs[start].drawn;
    std::size_t end = start + 1;
    while (end < cs.size() && midY(cs[end]) < head.y + head.h) ++end;
    std::stable_sort(cs.begin() + static_cast<long>(start), cs.begin() + static_cast<long>(end),
                     [](const Control& a, const Control& b) { return a.drawn.x < b.drawn.x; });
    start = end;
  }
}

namespace {

Walk walk(const Stage& stage) {
  const double s = stage.canvasScale();
  Walk w{stage, Rect{stage.canvasOffsetX(), 0, kCanvasWidth * s, kCanvasHeight * s}, {}, {}, {}};
  for (const auto& child : stage.root()->children()) w.visit(*child, "");
  return w;
}

}  // namespace

std::vector<Control> controls(const Stage& stage) {
  Walk w = walk(stage);
  for (Control& c : w.found) c.tap = stage.tapArea(*c.button);
  readingOrder(w.found);
  return std::move(w.found);
}

std::vector<Control> readouts(const Stage& stage) {
  Walk w = walk(stage);
  readingOrder(w.texts);
  return std::move(w.texts);
}

std::vector<std::string> unnamedButtons(const Stage& stage) { return walk(stage).unnamed; }

}  // namespace vm::access
