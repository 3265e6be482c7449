#include "platform/desktop/FrameSignature.h"

#include <cstring>
#include <string>

namespace vm::desktop {

namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void add(const T& v) {
    bytes(&v, sizeof v);
  }
  void add(const std::string& s) {
    add(s.size());
    bytes(s.data(), s.size());
  }
  void add(const Rect& r) {
    add(r.x);
    add(r.y);
    add(r.w);
    add(r.h);
  }
};

void visit(const DisplayObject& o, Fnv& f) {
  // The object itself, not only its looks: a screen replaced by a new one of the same picture at
  // the same place still counts as a change (its children may differ in what follows).
  f.add(&o);
  f.add(o.visible);
  if (!o.visible) return;
  f.add(static_cast<int>(o.kind()));
  f.add(o.x);
  f.add(o.y);
  f.add(o.scaleX);
  f.add(o.scaleY);
  f.add(o.rotation);
  f.add(o.alpha);
  f.add(o.tintColor);
  f.add(o.tintAmount);
  f.add(o.bounds);
  if (const auto* c = dynamic_cast<const Clip*>(&o)) {
    f.add(c->currentFrame);
    if (c->currentFrame >= 1 && c->currentFrame <= c->totalFrames()) f.add(c->currentPicture());
  } else if (const auto* t = dynamic_cast<const TextField*>(&o)) {
    f.add(t->text);
    f.add(t->font);
    f.add(t->size);
    f.add(t->color);
    f.add(t->align);
    f.add(t->bold);
  } else if (const auto* w = dynamic_cast<const MaskedWindow*>(&o)) {
    f.add(w->rect);
    f.add(w->fill);
    f.add(w->smoothing);
    f.add(w->period);
  }
  f.add(o.children().size());
  for (const auto& c : o.children()) visit(*c, f);
}

}  // namespace

std::uint64_t frameSignature(const Stage& stage) {
  Fnv f;
  f.add(stage.deviceWidth());
  f.add(stage.deviceHeight());
  visit(*stage.root(), f);
  return f.h;
}

}  // namespace vm::desktop
