#include "platform/stage/Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

Rect Stage::deviceBox(const DisplayObject& o) const {
  const Affine m = globalTransform(o);
  const Rect& r = o.bounds;
  double xs[4], ys[4];
  m.apply(r.x, r.y, xs[0], ys[0]);
  m.apply(r.x + r.w, r.y, xs[1], ys[1]);
  m.apply(r.x, r.y + r.h, xs[2], ys[2]);
  m.apply(r.x + r.w, r.y + r.h, xs[3], ys[3]);
  const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Stage::tapArea(const Button& b) const { return deviceBox(b); }

namespace {
std::shared_ptr<Button> hitIn(const DisplayPtr& node, const Affine& parentToDevice, double px, double py) {
  if (!node->visible) return nullptr;
  Affine m = localTransform(*node).then(parentToDevice);
  const auto& kids = node->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (auto hit = hitIn(*it, m, px, py)) return hit;
  if (node->kind() != Kind::Button || !node->mouseEnabled) return nullptr;
  double lx, ly;
  m.inverse().apply(px, py, lx, ly);
  const Rect& r = node->bounds;
  if (lx >= r.x && lx < r.x + r.w && ly >= r.y && ly < r.y + r.h) return std::static_pointer_cast<Button>(node);
  return nullptr;
}
}  // namespace

std::shared_ptr<Button> Stage::hitTest(double px, double py) const {
  const auto& kids = root_->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (auto hit = hitIn(*it, canvasToDevice(), px, py)) return hit;
  return nullptr;
}

bool Stage::tapAt(double px, double py) {
  auto b = hitTest(px, py);
  if (!b) return false;
  bool took = false;
  guarded("tap", [&] { took = b->tap(); });
  return took;
}

}  // namespace vm
