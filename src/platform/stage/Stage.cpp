#include "platform/stage/Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Guard.h"

namespace vm {

Affine Affine::then(const Affine& o) const {
  Affine r;
  r.a = o.a * a + o.c * b;
  r.b = o.b * a + o.d * b;
  r.c = o.a * c + o.c * d;
  r.d = o.b * c + o.d * d;
  r.tx = o.a * tx + o.c * ty + o.tx;
  r.ty = o.b * tx + o.d * ty + o.ty;
  return r;
}

Affine Affine::inverse() const {
  double det = a * d - b * c;
  Affine r;
  if (det == 0) return Affine{0, 0, 0, 0, 0, 0};
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

void Affine::apply(double x, double y, double& ox, double& oy) const {
  ox = a * x + c * y + tx;
  oy = b * x + d * y + ty;
}

Affine localTransform(const DisplayObject& o) {
  double rad = o.rotation * std::numbers::pi / 180.0;
  double cs = std::cos(rad), sn = std::sin(rad);
  return Affine{cs * o.scaleX, sn * o.scaleX, -sn * o.scaleY, cs * o.scaleY, o.x, o.y};
}

Stage::Stage(int w, int h) : root_(std::make_shared<DisplayObject>()), deviceWidth_(w), deviceHeight_(h) {
  root_->name = "stage";
  root_->isStageRoot_ = true;
}

double Stage::canvasScale() const { return std::min(deviceWidth_ / kCanvasWidth, deviceHeight_ / kCanvasHeight); }

double Stage::canvasOffsetX() const { return (deviceWidth_ - kCanvasWidth * canvasScale()) / 2; }

Affine Stage::canvasToDevice() const {
  double s = canvasScale();
  return Affine{s, 0, 0, s, canvasOffsetX(), 0};
}

Affine Stage::globalTransform(const DisplayObject& o) const {
  Affine m;
  for (const DisplayObject* p = &o; p && p != root_.get(); p = p->parent()) m = m.then(localTransform(*p));
  return m.then(canvasToDevice());
}

namespace {

Rect boxOf(const Affine& m, const Rect& r) {
  double xs[4], ys[4];
  m.apply(r.x, r.y, xs[0], ys[0]);
  m.apply(r.x + r.w, r.y, xs[1], ys[1]);
  m.apply(r.x, r.y + r.h, xs[2], ys[2]);
  m.apply(r.x + r.w, r.y + r.h, xs[3], ys[3]);
  const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

// A box grown about its middle to at least `least` each way.
Rect grown(const Rect& r, double least) {
  Rect g = r;
  if (g.w < least) {
    g.x -= (least - g.w) / 2;
    g.w = least;
  }
  if (g.h < least) {
    g.y -= (least - g.h) / 2;
    g.h = least;
  }
  return g;
}

bool inside(const Rect& r, double px, double py) { return px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h; }

bool holds(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

double distance(const Rect& r, double px, double py) {
  const double dx = std::max({r.x - px, 0.0, px - (r.x + r.w)});
  const double dy = std::max({r.y - py, 0.0, py - (r.y + r.h)});
  return std::hypot(dx, dy);
}

// A button that could take a tap, as drawn: its whole transform and its art's upright box.
struct Tappable {
  std::shared_ptr<Button> button;
  Affine toDevice;
  Rect box;
};

// Every shown, mouse-enabled button, from the bottom of the drawing to its top.
void collect(const DisplayPtr& node, const Affine& parentToDevice, std::vector<Tappable>& out) {
  if (!node->visible) return;
  const Affine m = localTransform(*node).then(parentToDevice);
  if (node->kind() == Kind::Button && node->mouseEnabled)
    out.push_back({std::static_pointer_cast<Button>(node), m, boxOf(m, node->bounds)});
  for (const auto& child : node->children()) collect(child, m, out);
}

bool onArt(const Tappable& t, double px, double py) {
  double lx, ly;
  t.toDevice.inverse().apply(px, py, lx, ly);
  return inside(t.button->bounds, lx, ly);
}

}  // namespace

Rect Stage::deviceBox(const DisplayObject& o) const { return boxOf(globalTransform(o), o.bounds); }

double Stage::leastTap() const { return kLeastTapUnits * canvasScale(); }

Rect Stage::tapArea(const Button& b) const { return tapArea(deviceBox(b)); }

Rect Stage::tapArea(const Rect& art) const { return grown(art, leastTap()); }

std::shared_ptr<Button> Stage::hitTest(double px, double py) const {
  std::vector<Tappable> all;
  for (const auto& child : root_->children()) collect(child, canvasToDevice(), all);
  // The topmost button whose art is under the point, as drawn.
  int exact = -1;
  for (int i = static_cast<int>(all.size()); i-- > 0;)
    if (onArt(all[static_cast<std::size_t>(i)], px, py)) {
      exact = i;
      break;
    }
  // A small button drawn above it takes the tap in the area grown around its art, when it lies on
  // that button (a pop-up's close button on its panel); beside a button of its own size (a
  // neighbour's art) it does not, and between two grown areas the nearer art wins.
  const double least = leastTap();
  int best = -1;
  double bestDistance = 0;
  for (int j = exact + 1; j < static_cast<int>(all.size()); ++j) {
    const Tappable& t = all[static_cast<std::size_t>(j)];
    if (!inside(grown(t.box, least), px, py)) continue;
    if (exact >= 0 && !holds(all[static_cast<std::size_t>(exact)].box, t.box)) continue;
    const double d = distance(t.box, px, py);
    if (best < 0 || d <= bestDistance) {
      best = j;
      bestDistance = d;
    }
  }
  if (best >= 0) return all[static_cast<std::size_t>(best)].button;
  return exact >= 0 ? all[static_cast<std::size_t>(exact)].button : nullptr;
}

bool Stage::tapAt(double px, double py) {
  auto b = hitTest(px, py);
  if (!b) return false;
  bool took = false;
  guarded("tap", [&] { took = b->tap(); });
  return took;
}

}  // namespace vm
