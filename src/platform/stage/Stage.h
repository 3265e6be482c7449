#pragma once
// The stage: the root of the display tree, the one virtual clock (Motion) and the mapping of the
// 960 x 1708 canvas onto the device's pixels (show-all, centred horizontally, anchored to the top).
#include <functional>
#include <memory>

#include "platform/motion/Motion.h"
#include "platform/stage/DisplayObject.h"

namespace vm {

constexpr double kCanvasWidth = 960;
constexpr double kCanvasHeight = 1708;
// The least tap area, in canvas units, each way: 45 CSS pixels on a phone 360 pixels wide. Smaller
// art takes taps in an area grown about it to this size; nothing drawn moves.
constexpr double kLeastTapUnits = 120;

struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
  Affine then(const Affine& outer) const;
  Affine inverse() const;
  void apply(double x, double y, double& ox, double& oy) const;
};
Affine localTransform(const DisplayObject& o);

class Stage {
 public:
  Stage(int deviceWidth = 1080, int deviceHeight = 1920);
  DisplayPtr root() const { return root_; }
  Motion& motion() { return motion_; }

  int deviceWidth() const { return deviceWidth_; }
  int deviceHeight() const { return deviceHeight_; }
  void setDeviceSize(int w, int h) {
    deviceWidth_ = w;
    deviceHeight_ = h;
  }
  // Canvas units to device pixels.
  double canvasScale() const;
  double canvasOffsetX() const;
  Affine canvasToDevice() const;
  Affine globalTransform(const DisplayObject& o) const;  // object's local units to device pixels

  // The object's art (its bounds) as an upright box in device pixels.
  Rect deviceBox(const DisplayObject& o) const;
  // Where a tap reaches a button, in device pixels: its art, grown about its middle to the least
  // tap area (kLeastTapUnits) where it is smaller.
  Rect tapArea(const Button& b) const;
  // The same for a button's art already in device pixels.
  Rect tapArea(const Rect& art) const;
  double leastTap() const;  // device pixels

  // The button a tap at a point in device pixels reaches, or null: the topmost shown, mouse-enabled
  // button whose art is under it, unless the point lies in the grown tap area of a smaller button
  // drawn on that one (then the nearest such); off every art, the nearest grown area under it.
  std::shared_ptr<Button> hitTest(double px, double py) const;
  // A tap in device pixels; returns true when a button took it.
  bool tapAt(double px, double py);

  // Told of each object added to the stage, with all it holds then (after its own added-to-stage
  // handlers ran), so that a front end need not walk the whole tree each frame for what is new.
  void onJoin(std::function<void(DisplayObject&)> told) { root_->joined_ = std::move(told); }

 private:
  DisplayPtr root_;
  Motion motion_;
  int deviceWidth_, deviceHeight_;
};

}  // namespace vm
