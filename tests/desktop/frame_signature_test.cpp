// The window draws only when the frame signature changes: every change the renderer would show must
// change it, and a still stage must keep it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/desktop/FrameSignature.h"

namespace vm::desktop {
namespace {

// One of each kind of object the cases below change, all on one stage. The shared pointers keep an
// object alive after a case takes it out of the tree, and each Scene builds its own objects, so no
// test sees another's changes.
struct Scene {
  Stage stage{1080, 1920};
  std::shared_ptr<Clip> clip = std::make_shared<Clip>();
  std::shared_ptr<TextField> text = std::make_shared<TextField>();
  std::shared_ptr<MaskedWindow> window = std::make_shared<MaskedWindow>();
  std::shared_ptr<Clip> hidden = std::make_shared<Clip>();
  std::shared_ptr<Clip> insideHidden = std::make_shared<Clip>();
  Scene() {
    // Two frames with different pictures: gotoFrame(2) has another picture to show, and the case
    // that edits frames[0] changes the one on show at the start.
    clip->frames = {Frame{"a", "pictures/one"}, Frame{"b", "pictures/two"}};
    text->text = "5,000";
    window->addChild(std::make_shared<Clip>());
    // Hidden before any signature is taken, so that the "shown" case is a real change and the
    // child below has a parent that keeps it from being drawn.
    hidden->visible = false;
    hidden->addChild(insideHidden);
    // The order matters: the clip goes in first so that adding it again can change the order, and
    // the text takes index 1, where the look-alike is put.
    stage.root()->addChild(clip);
    stage.root()->addChild(text);
    stage.root()->addChild(window);
    stage.root()->addChild(hidden);
  }
};

TEST(FrameSignature, StillStageKeepsItAndTimePassingAloneDoesNotChangeIt) {
  Scene s;
  const auto before = frameSignature(s.stage);
  // Nothing in the scene was set moving, so five seconds pass on the clock without altering any
  // object.
  s.stage.motion().advance(5000);
  EXPECT_EQ(frameSignature(s.stage), before);
}

TEST(FrameSignature, EveryChangeTheRendererShowsChangesIt) {
  // Each entry makes one change, some of them slight: alpha goes to 0.99, and "5,001" is as long
  // as "5,000", so comparing lengths would miss it.
  const std::vector<std::pair<const char*, std::function<void(Scene&)>>> changes = {
      {"x", [](Scene& s) { s.clip->x += 0.5; }},
      {"y", [](Scene& s) { s.clip->y -= 1; }},
      {"scaleX", [](Scene& s) { s.clip->scaleX = 1.098; }},
      {"scaleY", [](Scene& s) { s.clip->scaleY = 0.5; }},
      {"rotation", [](Scene& s) { s.clip->rotation = 3; }},
      {"alpha", [](Scene& s) { s.clip->alpha = 0.99; }},
      {"tint colour", [](Scene& s) { s.clip->tintColor = 0xff0000; }},
      {"tint amount", [](Scene& s) { s.clip->tintAmount = 0.2; }},
      {"bounds", [](Scene& s) { s.clip->bounds.w = 10; }},
      {"frame", [](Scene& s) { s.clip->gotoFrame(2); }},
      {"picture of the frame", [](Scene& s) { s.clip->frames[0].picture = "pictures/three"; }},
      {"hidden", [](Scene& s) { s.clip->visible = false; }},
      {"shown", [](Scene& s) { s.hidden->visible = true; }},
      {"text", [](Scene& s) { s.text->text = "5,001"; }},
      {"text colour", [](Scene& s) { s.text->color = 0; }},
      {"text size", [](Scene& s) { s.text->size = 40; }},
      {"text alignment", [](Scene& s) { s.text->align = "center"; }},
      {"mask", [](Scene& s) { s.window->rect.h = 300; }},
      {"mask fill", [](Scene& s) { s.window->fill = 0; }},
      {"scrolled content", [](Scene& s) { s.window->content()->y = -120; }},
      {"child added", [](Scene& s) { s.clip->addChild(std::make_shared<Clip>()); }},
      {"child removed", [](Scene& s) { s.window->removeFromParent(); }},
      {"order of children", [](Scene& s) { s.stage.root()->addChild(s.clip); }},
      {"a screen replaced by a look-alike",
       [](Scene& s) {
         // Created while s.text still exists, so the two can't share an address. Same text, same
         // index, other fields untouched in both: only the object's identity differs.
         auto twin = std::make_shared<TextField>();
         twin->text = s.text->text;
         s.text->removeFromParent();
         s.stage.root()->addChildAt(twin, 1);
       }},
      {"device size", [](Scene& s) { s.stage.setDeviceSize(720, 1280); }},
  };
  for (const auto& [what, change] : changes) {
    // A fresh scene for every entry, so a change is compared with the untouched stage and not with
    // what earlier entries left.
    Scene s;
    const auto before = frameSignature(s.stage);
    change(s);
    // EXPECT lets the loop go on after a failure, and the label tells which change went unnoticed.
    EXPECT_NE(frameSignature(s.stage), before) << what;
  }
}

TEST(FrameSignature, WhatIsNotShownDoesNotCount) {
  Scene s;
  const auto before = frameSignature(s.stage);
  // Its own visible flag is never cleared; only its parent's is. The signature has to leave out
  // the whole subtree under a hidden object.
  s.insideHidden->x = 400;
  s.insideHidden->gotoFrame(1);
  s.clip->mouseEnabled = false;  // taps only: nothing drawn differs
  EXPECT_EQ(frameSignature(s.stage), before);
}

}  // namespace
}  // namespace vm::desktop
