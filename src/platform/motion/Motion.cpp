/*
 * Moves one virtual clock forward and runs whatever falls due on the way. Timers wait in a queue
 * ordered by due time, tweens in a list, and `advanceTo` jumps from one due instant to the next,
 * firing timers, then moving tweens, then running the frame. Tweens are not stepped at every tick:
 * `render` computes a property from the elapsed time whenever it is asked. Timers and tweens share
 * an `alive` flag with the handle given out, so cancelling only clears the flag and the entry is
 * dropped later.
 */
#include "platform/motion/Motion.h"

#include <algorithm>

#include "platform/Guard.h"
#include "platform/stage/DisplayObject.h"

namespace vm {

double getProp(const DisplayObject& o, Prop p) {
  switch (p) {
    case Prop::X: return o.x;
    case Prop::Y: return o.y;
    case Prop::ScaleX: return o.scaleX;
    case Prop::ScaleY: return o.scaleY;
    case Prop::Rotation: return o.rotation;
    case Prop::Alpha: return o.alpha;
    case Prop::TintAmount: return o.tintAmount;
  }
  return 0;
}

void setProp(DisplayObject& o, Prop p, double v) {
  switch (p) {
    case Prop::X: o.x = v; break;
    case Prop::Y: o.y = v; break;
    case Prop::ScaleX: o.scaleX = v; break;
    case Prop::ScaleY: o.scaleY = v; break;
    case Prop::Rotation: o.rotation = v; break;
    case Prop::Alpha: o.alpha = v; break;
    case Prop::TintAmount: o.tintAmount = v; break;
  }
}

MotionHandle Motion::after(double ms, std::function<void()> fn) {
  auto alive = std::make_shared<bool>(true);
  timers_.push(TimerEntry{now_ + std::max<Micros>(0, msToMicros(ms)), seq_++, 0, alive,
                          std::make_shared<std::function<void()>>(std::move(fn))});
  return MotionHandle(alive);
}

MotionHandle Motion::every(double ms, std::function<void()> fn) {
  auto alive = std::make_shared<bool>(true);
  // At least one microsecond, since a period of 0 marks a one-shot timer in `fireTimersAt`.
  Micros period = std::max<Micros>(1, msToMicros(ms));
  timers_.push(
      TimerEntry{now_ + period, seq_++, period, alive, std::make_shared<std::function<void()>>(std::move(fn))});
  return MotionHandle(alive);
}

// With a 50 ms delay, a 100 ms duration and repeat 2, the end is 350 ms after the start.
Micros Motion::TweenEntry::end() const {
  if (repeat < 0) return kNever;
  return start + delay + duration * (repeat + 1);
}

MotionHandle Motion::tween(const DisplayPtr& target, double durationMs, std::vector<TweenTarget> to,
                           TweenOptions opts) {
  auto alive = std::make_shared<bool>(true);
  if (!target) {
    *alive = false;
    return MotionHandle(alive);
  }
  // Replace what already moves these properties: bring the old tween to this instant first so the
  // property stands where it was going to be now, then take the property away from it.
  for (auto& tw : tweens_) {
    if (tw.target != target || !*tw.alive) continue;
    render(tw, now_);
    tw.tracks.erase(std::remove_if(tw.tracks.begin(), tw.tracks.end(),
                                   [&](const Track& tr) {
                                     return std::any_of(to.begin(), to.end(),
                                                        [&](const TweenTarget& n) { return n.prop == tr.prop; });
                                   }),
                    tw.tracks.end());
    // A tween that loses its last track dies here without its completion being called; one with
    // tracks left carries on with those.
    if (tw.tracks.empty()) *tw.alive = false;
  }
  TweenEntry e;
  e.target = target;
  // Only the goal is stored now; `render` fills in `from` and `to` once the delay has passed.
  for (const auto& t : to) e.tracks.push_back(Track{t.prop, t.value, t.relative});
  e.start = now_;
  e.delay = std::max<Micros>(0, msToMicros(opts.delayMs));
  e.duration = std::max<Micros>(0, msToMicros(durationMs));
  e.repeat = opts.repeat;
  if (e.duration == 0 && e.repeat < 0) e.repeat = 0;  // an endless tween of no length would never end
  e.yoyo = opts.yoyo;
  e.ease = opts.ease ? opts.ease : ease::quadOut;
  e.onComplete = std::move(opts.onComplete);
  e.alive = alive;
  tweens_.push_back(std::move(e));
  return MotionHandle(alive);
}

// Completions of the killed tweens do not run.
void Motion::killTweensOf(const DisplayObject* target) {
  // Tweens are drawn lazily: bring the object to where its tweens have it now, then stop them there.
  for (auto& tw : tweens_)
    if (tw.target.get() == target && *tw.alive) {
      render(tw, now_);
      *tw.alive = false;
    }
}

int Motion::addFrameHandler(std::function<void()> fn) {
  int id = nextHandlerId_++;
  frameHandlers_.emplace_back(id, std::move(fn));
  return id;
}

void Motion::removeFrameHandler(int id) {
  frameHandlers_.erase(
      std::remove_if(frameHandlers_.begin(), frameHandlers_.end(), [id](const auto& h) { return h.first == id; }),
      frameHandlers_.end());
}

// The list holds weak pointers, so playing a clip does not keep it alive. A clip already listed is
// not added twice, or it would advance two frames per tick.
void Motion::playTimeline(const std::shared_ptr<Clip>& clip) {
  clip->play();
  for (auto& w : timelines_)
    if (w.lock() == clip) return;
  timelines_.push_back(clip);
}

bool Motion::needTicks() const { return alwaysTick_ || !frameHandlers_.empty() || !timelines_.empty(); }

// The first tick strictly after now. Ticks are rounded down, so the first guess can be the present
// one: at 16666 k starts as 1, which gives 16666 again, and the loop moves on to 33333.
Micros Motion::nextFrameTick() const {
  Micros k = now_ * 60 / 1000000 + 1;
  while (k * 1000000 / 60 <= now_) ++k;
  return k * 1000000 / 60;
}

Micros Motion::nextDue() const {
  Micros next = timers_.empty() ? kNever : timers_.top().due;
  const bool moving = !tweens_.empty() || !frameHandlers_.empty() || !timelines_.empty();
  // A tween changes between events, so it asks for a wake-up at every frame, while `advanceTo`
  // itself stops only at tween ends.
  return moving ? std::min(next, nextFrameTick()) : next;
}

Micros Motion::nextTweenEnd() const {
  Micros next = kNever;
  for (const auto& tw : tweens_)
    if (*tw.alive) next = std::min(next, tw.end());
  return next;
}

void Motion::render(TweenEntry& tw, Micros t) {
  Micros local = t - tw.start - tw.delay;
  if (local < 0) return;
  // Start values are read at the first render after the delay, so changes made while waiting
  // count. A relative target of 5 on a property standing at 10 runs from 10 to 15.
  if (!tw.begun) {
    tw.begun = true;
    for (auto& tr : tw.tracks) {
      tr.from = getProp(*tw.target, tr.prop);
      tr.to = tr.relative ? tr.from + tr.target : tr.target;
    }
  }
  Micros cycle;
  double frac;
  if (tw.duration == 0) {
    cycle = std::max(0, tw.repeat);
    frac = 1;
  } else if (tw.repeat >= 0 && local >= tw.duration * (tw.repeat + 1)) {
    // The last run stays the current one at the end, so a yoyo with repeat 1 finishes on cycle 1,
    // back at its start value.
    cycle = tw.repeat;
    frac = 1;
  } else {
    // At 250 ms into 100 ms runs, this is cycle 2, half way through.
    cycle = local / tw.duration;
    frac = static_cast<double>(local % tw.duration) / static_cast<double>(tw.duration);
  }
  double p = (tw.yoyo && (cycle % 2 == 1)) ? 1 - frac : frac;
  // The ends bypass the ease, so k is exactly 0 or 1 there.
  double k = p >= 1 ? 1 : (p <= 0 ? 0 : tw.ease(p));
  for (const auto& tr : tw.tracks) setProp(*tw.target, tr.prop, tr.from + (tr.to - tr.from) * k);
}

void Motion::fireTimersAt(Micros t) {
  while (!timers_.empty() && timers_.top().due <= t) {
    TimerEntry e = timers_.top();
    timers_.pop();
    if (!*e.alive) continue;
    if (e.period > 0) {
      // Counted from the due time, not from the clock, so repeats do not drift. The entry is
      // queued again before its callback runs, and the shared flag lets the callback cancel its
      // own next run.
      e.due += e.period;
      e.seq = seq_++;
      timers_.push(e);
    } else {
      *e.alive = false;
    }
    guarded("timer", *e.fn);
  }
}

void Motion::advanceTweens(Micros t) {
  // Completions are gathered and run after the list is tidied, because they may start tweens and
  // so reallocate `tweens_` under the loop.
  std::vector<std::function<void()>> done;
  std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto& tw = tweens_[i];
    if (!*tw.alive) continue;
    // An endless tween of an object that nothing else holds any more (a pulse on a screen that was
    // taken away) can never be seen again: drop it rather than keep the screen alive forever.
    if (tw.repeat < 0 && !tw.onComplete && tw.target.use_count() == 1) {
      *tw.alive = false;
      continue;
    }
    render(tw, t);
    if (tw.end() <= t) {
      *tw.alive = false;
      if (tw.onComplete) done.push_back(std::move(tw.onComplete));
    }
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const TweenEntry& tw) { return !*tw.alive; }),
                tweens_.end());
  for (auto& fn : done) guarded("tween completion", fn);
}

void Motion::runFrame() {
  timelines_.erase(std::remove_if(timelines_.begin(), timelines_.end(),
                                  [](const std::weak_ptr<Clip>& w) {
                                    auto c = w.lock();
                                    return !c || !c->playing;
                                  }),
                   timelines_.end());
  for (auto& w : timelines_)
    if (auto c = w.lock()) c->advanceTimeline();
  // Handlers may add or remove handlers, so a copy is walked; one removed during this frame still
  // gets its call.
  auto handlers = frameHandlers_;
  for (auto& h : handlers) guarded("frame", h.second);
}

void Motion::advanceTo(Micros t) {
  while (true) {
    Micros next = timers_.empty() ? kNever : timers_.top().due;
    next = std::min(next, nextTweenEnd());
    // Chosen before any callback runs: if nothing needed ticks until now, a frame handler added at
    // this instant waits for a later tick.
    Micros tick = needTicks() ? nextFrameTick() : kNever;
    next = std::min(next, tick);
    if (next > t) break;
    // The clock never runs backwards, even if t lies in the past.
    now_ = std::max(now_, next);
    fireTimersAt(now_);
    advanceTweens(now_);
    if (tick == now_) runFrame();
  }
  now_ = std::max(now_, t);
  // Brings tweens still under way to their place at t, which may fall between events.
  advanceTweens(now_);
}

}  // namespace vm

namespace vm {
void Motion::clear() {
  while (!timers_.empty()) {
    *timers_.top().alive = false;
    timers_.pop();
  }
  // Clearing the flags makes handles still held elsewhere report that nothing is running.
  for (auto& tw : tweens_) *tw.alive = false;
  // Destroying the callbacks may release objects whose destructors start new motion: move them out first.
  auto tweens = std::move(tweens_);
  auto handlers = std::move(frameHandlers_);
  tweens_.clear();
  frameHandlers_.clear();
  timelines_.clear();
}
}  // namespace vm
