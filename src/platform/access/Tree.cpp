#include "platform/access/Tree.h"

#include <algorithm>

namespace vm::access {

namespace {

bool drawsSomething(const DisplayObject& o) {
  if (o.kind() == Kind::Button) return true;
  const auto* clip = dynamic_cast<const Clip*>(&o);
  return clip && !clip->currentPicture().empty();
}

// Grows a box (empty: none yet) to take in another.
void grow(Rect& box, const Rect& r) {
  if (box.w <= 0) {
    box = r;
    return;
  }
  const double right = std::max(box.x + box.w, r.x + r.w), bottom = std::max(box.y + box.h, r.y + r.h);
  box.x = std::min(box.x, r.x);
  box.y = std::min(box.y, r.y);
  box.w = right - box.x;
  box.h = bottom - box.y;
}

struct Walk {
  const Stage& stage;
  Rect canvas;  // the canvas in device pixels
  std::vector<Control> found;
  std::vector<Control> texts;
  std::vector<Table> tables;
  std::vector<std::string> unnamed;

  bool covers(const Rect& r) const {
    const double slack = 1;
    return r.x <= canvas.x + slack && r.y <= canvas.y + slack && r.x + r.w >= canvas.x + canvas.w - slack &&
           r.y + r.h >= canvas.y + canvas.h - slack;
  }

  // The id of the node being visited; one string grown and cut back down the walk, since the
  // walk runs every frame and most nodes need no id of their own.
  std::string id;

  void visit(const DisplayObject& node) {
    if (!node.visible || node.alpha <= 0) return;
    const std::size_t parentEnd = id.size();
    if (parentEnd > 0) id += '/';
    id += node.name.empty() ? node.className : node.name;
    if (drawsSomething(node) && node.bounds.w > 0 && node.bounds.h > 0) {
      const Rect box = stage.deviceBox(node);
      if (covers(box)) {
        found.clear();
        texts.clear();
        tables.clear();
      }
      if (node.kind() == Kind::Button) add(static_cast<const Button&>(node), id, box);
    }
    if (node.kind() == Kind::Text) read(static_cast<const TextField&>(node), id);
    if (!node.accessTable.empty()) table(node, id);
    for (const auto& child : node.children()) visit(*child);
    id.resize(parentEnd);
  }

  // The art of a part and everything in it that is shown, in device pixels.
  void extent(const DisplayObject& o, Rect& box) const {
    if (!o.visible || o.alpha <= 0) return;
    if (o.bounds.w > 0 && o.bounds.h > 0) grow(box, stage.deviceBox(o));
    for (const auto& c : o.children()) extent(*c, box);
  }

  void table(const DisplayObject& holder, const std::string& id) {
    Table t;
    t.id = id;
    t.name = holder.accessTable;
    t.columns = holder.accessCells;
    std::vector<const DisplayObject*> shown;
    for (const auto& row : holder.children())
      if (row->visible && row->alpha > 0 && !row->accessCells.empty()) shown.push_back(row.get());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const DisplayObject& row = *shown[i];
      Control c;
      c.id = id + "/" + (row.name.empty() ? std::to_string(i + 1) : row.name);
      c.role = Role::Row;
      c.enabled = false;
      c.cells = row.accessCells;
      c.name = t.name + ", row " + std::to_string(i + 1) + " of " + std::to_string(shown.size()) + ":";
      for (std::size_t k = 0; k < c.cells.size(); ++k) {
        if (c.cells[k].empty()) continue;
        c.name += (k > 0 ? "; " : " ") + (k < t.columns.size() ? t.columns[k] + ": " : "") + c.cells[k];
      }
      extent(row, c.drawn);
      c.tap = c.drawn;
      t.rows.push_back(std::move(c));
    }
    for (const Control& r : t.rows) grow(t.drawn, r.drawn);
    if (!t.rows.empty()) tables.push_back(std::move(t));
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
    c.tap = stage.tapArea(box);
    c.button = std::static_pointer_cast<Button>(std::const_pointer_cast<DisplayObject>(b.shared_from_this()));
    // The same path twice (two pop-ups of one kind) stays two controls.
    int same = 0;
    for (const Control& f : found)
      if (f.id.compare(0, c.id.size(), c.id) == 0 && (f.id.size() == c.id.size() || f.id[c.id.size()] == '#')) ++same;
    if (same > 0) c.id += "#" + std::to_string(same + 1);
    found.push_back(std::move(c));
  }
};

}  // namespace

namespace {

// Rows from the top, each read from the left: a control joins the row of the first control of it
// when its middle lies within that control's height.
template <class C>
void inReadingOrder(std::vector<C*>& cs) {
  auto midY = [](const C* c) { return c->drawn.y + c->drawn.h / 2; };
  std::stable_sort(cs.begin(), cs.end(), [&](const C* a, const C* b) { return midY(a) < midY(b); });
  std::size_t start = 0;
  while (start < cs.size()) {
    const Rect& head = cs[start]->drawn;
    std::size_t end = start + 1;
    while (end < cs.size() && midY(cs[end]) < head.y + head.h) ++end;
    std::stable_sort(cs.begin() + static_cast<long>(start), cs.begin() + static_cast<long>(end),
                     [](const C* a, const C* b) { return a->drawn.x < b->drawn.x; });
    start = end;
  }
}

}  // namespace

void readingOrder(std::vector<Control>& cs) {
  // Sorted by pointer, then moved once: a control is too big to move about while sorting.
  std::vector<Control*> order;
  order.reserve(cs.size());
  for (Control& c : cs) order.push_back(&c);
  inReadingOrder(order);
  std::vector<Control> sorted;
  sorted.reserve(cs.size());
  for (Control* c : order) sorted.push_back(std::move(*c));
  cs = std::move(sorted);
}

void readingOrder(std::vector<const Control*>& cs) { inReadingOrder(cs); }

namespace {

Walk walk(const Stage& stage) {
  const double s = stage.canvasScale();
  Walk w{stage, Rect{stage.canvasOffsetX(), 0, kCanvasWidth * s, kCanvasHeight * s}, {}, {}, {}, {}, {}};
  for (const auto& child : stage.root()->children()) w.visit(*child);
  return w;
}

}  // namespace

std::vector<Control> controls(const Stage& stage) {
  Walk w = walk(stage);
  readingOrder(w.found);
  return std::move(w.found);
}

std::vector<Control> readouts(const Stage& stage) {
  Walk w = walk(stage);
  readingOrder(w.texts);
  return std::move(w.texts);
}

std::vector<Table> tables(const Stage& stage) { return walk(stage).tables; }

std::string figuresSaid(const Stage& stage) {
  std::string said;
  for (const Control& c : readouts(stage)) said += (said.empty() ? "" : "; ") + c.name;
  return said;
}

namespace {

std::vector<Control> stopsOf(Walk& w) {
  std::vector<Control> stops = std::move(w.found);
  // Each table stands in the reading order as one part, where it is drawn; its rows follow in the
  // table's order (a pay table of two columns reads down the first column, then the second).
  for (const Table& t : w.tables) {
    Control place;
    place.id = t.id;
    place.role = Role::Row;
    place.drawn = t.drawn;
    stops.push_back(std::move(place));
  }
  readingOrder(stops);
  std::vector<Control> out;
  for (Control& c : stops) {
    auto t = std::find_if(w.tables.begin(), w.tables.end(),
                          [&](const Table& t) { return c.role == Role::Row && t.id == c.id; });
    if (t == w.tables.end())
      out.push_back(std::move(c));
    else
      out.insert(out.end(), t->rows.begin(), t->rows.end());
  }
  return out;
}

}  // namespace

std::vector<Control> focusStops(const Stage& stage) {
  Walk w = walk(stage);
  return stopsOf(w);
}

Screen screen(const Stage& stage) {
  Walk w = walk(stage);
  Screen s;
  s.stops = stopsOf(w);
  readingOrder(w.texts);
  s.readouts = std::move(w.texts);
  s.tables = std::move(w.tables);
  return s;
}

std::vector<std::string> unnamedButtons(const Stage& stage) { return walk(stage).unnamed; }

}  // namespace vm::access
