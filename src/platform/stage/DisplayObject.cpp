/*
 * Maintains the display tree: parents own their children through shared pointers, children point
 * back with a plain pointer, and adding, removing and destroying keep the two in step. Walking the
 * back pointers answers ancestry and whether an object is on the stage, which decides if an added
 * subtree is notified. Lookup goes down by name, and clips move among frames counted from 1.
 */
#include "platform/stage/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vm {

// Children may outlive their parent (a tween or a screen may still hold them): they must not keep
// pointing at it.
DisplayObject::~DisplayObject() {
  for (auto& c : children_) c->parent_ = nullptr;
}

void DisplayObject::addChild(const DisplayPtr& child) { addChildAt(child, children_.size()); }

void DisplayObject::addChildAt(const DisplayPtr& child, std::size_t index) {
  // The ancestor test keeps the tree free of loops, on which the parent walks in contains and
  // stageRoot would never end.
  if (!child || child.get() == this || child->contains(this))
    throw std::logic_error("addChild: a display object cannot hold itself or its ancestor");
  DisplayPtr keep = child;  // removing from the old parent must not destroy it
  if (child->parent_) child->parent_->removeChild(child);
  // Clamped after the removal, because a move within one parent shortens the list: with three
  // children, moving the first to index 3 becomes index 2, the end.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->parent_ = this;
  if (const DisplayObject* root = stageRoot()) {
    child->notifyAdded();
    if (root->joined_) root->joined_(*child);
  }
}

void DisplayObject::removeChild(const DisplayPtr& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  (*it)->parent_ = nullptr;
  children_.erase(it);
}

void DisplayObject::removeFromParent() {
  // Needs a shared_ptr to own this object already; the temporary one made here keeps it alive
  // until the removal is done.
  if (parent_) parent_->removeChild(shared_from_this());
}

bool DisplayObject::contains(const DisplayObject* other) const {
  // The walk starts at other itself, so an object contains itself, and null gives false.
  for (const DisplayObject* p = other; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

DisplayPtr DisplayObject::child(const std::string& childName) const {
  for (const auto& c : children_)
    if (c->name == childName) return c;
  // A masked window only frames what it holds: its content keeps its name in the parent's paths.
  for (const auto& c : children_)
    if (c->kind() == Kind::Window)
      if (auto inner = c->child(childName)) return inner;
  return nullptr;
}

DisplayPtr DisplayObject::find(const std::string& path) const {
  DisplayPtr cur;
  const DisplayObject* at = this;
  std::size_t start = 0;
  // For "buttonCont/spinBtn" the first turn finds buttonCont and sets start to 11; the second
  // finds spinBtn beneath it and stops. A trailing slash looks up an empty name.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    cur = at->child(part);
    if (!cur) return nullptr;
    at = cur.get();
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return cur;
}

const DisplayObject* DisplayObject::stageRoot() const {
  for (const DisplayObject* p = this; p; p = p->parent_)
    if (p->isStageRoot_) return p;
  return nullptr;
}

bool DisplayObject::onStage() const { return stageRoot() != nullptr; }

void DisplayObject::addedToStage() {}

void DisplayObject::notifyAdded() {
  addedToStage();
  if (onAddedToStage) onAddedToStage();
  // Copy: a handler may change the children.
  auto kids = children_;
  // Skips a child that an earlier handler removed or moved to another parent.
  for (auto& c : kids)
    if (c->parent_ == this) c->notifyAdded();
}

bool Clip::gotoFrame(int frame) {
  if (frame < 1 || frame > totalFrames()) return false;
  currentFrame = frame;
  return true;
}

bool Clip::gotoFrame(double frame) {
  // The range is checked before the cast, since converting a double that does not fit an int is
  // undefined; NaN fails the first test.
  if (frame != std::floor(frame) || frame < 1 || frame > totalFrames()) return false;
  return gotoFrame(static_cast<int>(frame));
}

bool Clip::gotoLabel(const std::string& label) {
  for (int i = 0; i < totalFrames(); ++i)
    if (frames[static_cast<std::size_t>(i)].label == label) {
      currentFrame = i + 1;
      return true;
    }
  return false;
}

void Clip::advanceTimeline() {
  if (!playing || totalFrames() < 2) return;
  // With three frames, 2 gives 3, and 3 gives 3 % 3 + 1 = 1.
  currentFrame = currentFrame % totalFrames() + 1;
}

bool Button::tap() {
  if (!mouseEnabled || !onTap) return false;
  auto handler = onTap;  // the handler may replace itself
  handler();
  return true;
}

}  // namespace vm
