#pragma once
// Motion on the one virtual clock: one-shot and repeating timers, tweens of display properties, and
// frame ticks. Times are kept in microseconds so that timers of fractional milliseconds and 60 Hz
// frames stay exact. Order within one instant: timers due at t fire in due order (ties in creation
// order), then tweens advance to t and their completions fire, then frame handlers run.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <vector>

#include "platform/motion/Ease.h"

namespace vm {

// The display tree includes the clock (the stage holds it); the clock only points at what it moves.
class DisplayObject;
class Clip;
using DisplayPtr = std::shared_ptr<DisplayObject>;

using Micros = std::int64_t;
constexpr Micros kNever = std::numeric_limits<Micros>::max();
inline Micros msToMicros(double ms) { return static_cast<Micros>(ms * 1000.0 + (ms >= 0 ? 0.5 : -0.5)); }

// TintAmount moves the colour transform toward the object's tintColor (0 none, 1 full).
enum class Prop { X, Y, ScaleX, ScaleY, Rotation, Alpha, TintAmount };
double getProp(const DisplayObject& o, Prop p);
void setProp(DisplayObject& o, Prop p, double v);

// A handle that can cancel a timer or a tween; cancelling twice or after it ended is harmless.
class MotionHandle {
 public:
  MotionHandle() = default;
  explicit MotionHandle(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
  void cancel() {
    if (alive_) *alive_ = false;
  }
  bool running() const { return alive_ && *alive_; }

 private:
  std::shared_ptr<bool> alive_;
};

struct TweenTarget {
  Prop prop;
  double value;
  bool relative = false;  // value is added to where the property stands when the tween starts
};

struct TweenOptions {
  double delayMs = 0;
  int repeat = 0;  // further runs after the first; -1 repeats without end
  bool yoyo = false;
  Ease ease = ease::quadOut;
  std::function<void()> onComplete;
};

class Motion {
 public:
  Micros now() const { return now_; }
  double nowMs() const { return static_cast<double>(now_) / 1000.0; }

  MotionHandle after(double ms, std::function<void()> fn);
  MotionHandle every(double ms, std::function<void()> fn);

  // Starting a tween of a property replaces a running tween of that property on that object.
  MotionHandle tween(const DisplayPtr& target, double durationMs, std::vector<TweenTarget> to, TweenOptions opts = {});
  void killTweensOf(const DisplayObject* target);
  std::size_t tweenCount() const { return tweens_.size(); }
  std::size_t timerCount() const { return timers_.size(); }

  // Frame handlers run at 60 Hz of virtual time while any is registered.
  int addFrameHandler(std::function<void()> fn);
  void removeFrameHandler(int id);
  // Clips whose timeline plays; they advance one frame per tick.
  void playTimeline(const std::shared_ptr<Clip>& clip);
  // Front ends that draw ask for ticks even when nothing else needs them.
  void setAlwaysTick(bool on) { alwaysTick_ = on; }

  // Forgets every timer, tween and frame handler (the app ended); the clock keeps its time.
  void clear();

  // Runs everything due up to and including t.
  void advanceTo(Micros t);
  void advance(double ms) { advanceTo(now_ + msToMicros(ms)); }

  // The earliest moment at which advancing would run or move anything: a timer, a tween, a frame
  // handler or a playing timeline (ticks asked for by `setAlwaysTick` alone do not count); kNever
  // when nothing waits. A front end may sleep until then.
  Micros nextDue() const;

 private:
  struct TimerEntry {
    Micros due;
    std::uint64_t seq;
    Micros period;  // 0 for one-shot
    std::shared_ptr<bool> alive;
    std::shared_ptr<std::function<void()>> fn;
  };
  struct TimerLater {
    bool operator()(const TimerEntry& a, const TimerEntry& b) const {
      return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
  };
  struct Track {
    Prop prop;
    double target;
    bool relative;
    double from = 0, to = 0;
  };
  struct TweenEntry {
    DisplayPtr target;
    std::vector<Track> tracks;
    Micros start, delay, duration;
    int repeat;
    bool yoyo;
    Ease ease;
    std::function<void()> onComplete;
    std::shared_ptr<bool> alive;
    bool begun = false;
    Micros end() const;
  };

  bool needTicks() const;
  Micros nextFrameTick() const;
  Micros nextTweenEnd() const;
  void fireTimersAt(Micros t);
  void advanceTweens(Micros t);
  void render(TweenEntry& tw, Micros t);
  void runFrame();

  Micros now_ = 0;
  std::uint64_t seq_ = 0;
  std::priority_queue<TimerEntry, std::vector<TimerEntry>, TimerLater> timers_;
  std::vector<TweenEntry> tweens_;
  std::vector<std::pair<int, std::function<void()>>> frameHandlers_;
  int nextHandlerId_ = 1;
  std::vector<std::weak_ptr<Clip>> timelines_;
  bool alwaysTick_ = false;
};

}  // namespace vm
