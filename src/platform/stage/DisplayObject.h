#pragma once
// The display tree: every screen, pop-up, button and reel strip is a DisplayObject built from the
// artwork library. Game code drives the parts by instance name. Nothing here knows the game.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vm {

class DisplayObject;
using DisplayPtr = std::shared_ptr<DisplayObject>;

enum class Kind { Sprite, Clip, Button, Text, Window };

// One frame of a clip: an optional label and the picture drawn on it.
struct Frame {
  std::string label;
  std::string picture;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(Kind kind = Kind::Sprite) : kind_(kind) {}
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  Kind kind() const { return kind_; }
  std::string name;
  // The clip definition this object was made from ("gameOne", "reelStrip1"); empty for plain parts.
  std::string className;

  double x = 0, y = 0;
  double scaleX = 1, scaleY = 1;
  double rotation = 0;  // degrees, clockwise
  double alpha = 1;
  bool visible = true;
  bool mouseEnabled = true;
  // Colour transform: the drawn colour moves toward tintColor by tintAmount (0 none, 1 full).
  std::uint32_t tintColor = 0xffffff;
  double tintAmount = 0;
  // Local bounds of the object's own picture, used for hit testing and drawing.
  Rect bounds;
  // A table a screen reader reads as one (the pay table, the history). On the part that holds the
  // rows: the table's name in accessTable and its column headers in accessCells. On each row: its
  // cells' words, column by column. Empty on every other part.
  std::string accessTable;
  std::vector<std::string> accessCells;

  DisplayObject* parent() const { return parent_; }
  const std::vector<DisplayPtr>& children() const { return children_; }

  void addChild(const DisplayPtr& child);
  void addChildAt(const DisplayPtr& child, std::size_t index);
  void removeChild(const DisplayPtr& child);
  void removeFromParent();
  bool contains(const DisplayObject* other) const;
  // First child with that instance name, or null.
  DisplayPtr child(const std::string& childName) const;
  // Instance names joined by '/', from this object down ("buttonCont/spinBtn"); null if any is missing.
  DisplayPtr find(const std::string& path) const;
  template <class T>
  std::shared_ptr<T> childAs(const std::string& path) const {
    return std::dynamic_pointer_cast<T>(find(path));
  }

  // Called right after the object joins a parent that is on the stage (or the stage itself).
  std::function<void()> onAddedToStage;
  bool onStage() const;

 protected:
  virtual void addedToStage();

 private:
  friend class Stage;
  void notifyAdded();
  // The root of the stage this object is on, or null.
  const DisplayObject* stageRoot() const;
  Kind kind_;
  DisplayObject* parent_ = nullptr;
  bool isStageRoot_ = false;
  // On a stage's root: told of each object added to the stage (Stage::onJoin).
  std::function<void(DisplayObject&)> joined_;
  std::vector<DisplayPtr> children_;
};

// A clip with numbered frames (from 1) and labels. Going to a frame it lacks fails and leaves the clip
// where it was: the caller decides whether that matters.
class Clip : public DisplayObject {
 public:
  explicit Clip(Kind kind = Kind::Clip) : DisplayObject(kind) {}
  std::vector<Frame> frames{Frame{}};
  int currentFrame = 1;
  int totalFrames() const { return static_cast<int>(frames.size()); }
  const std::string& currentLabel() const { return frames[currentFrame - 1].label; }
  const std::string& currentPicture() const { return frames[currentFrame - 1].picture; }
  bool gotoFrame(int frame);
  bool gotoFrame(double frame);  // a fractional frame is a frame the clip lacks
  bool gotoLabel(const std::string& label);

  // Timeline playback: a playing clip moves one frame per timeline tick and loops.
  bool playing = false;
  void play() { playing = true; }
  void stop() { playing = false; }
  void advanceTimeline();
};

// A clip that reports taps while it is mouse-enabled. Its look never changes when it is disabled.
class Button : public Clip {
 public:
  Button() : Clip(Kind::Button) {}
  std::function<void()> onTap;
  // What a screen reader calls the control when its instance name does not say enough ("Machine 4,
  // locked, opens at level 12"); empty takes the name the accessible tree gives the instance name.
  std::string accessName;
  // Returns true when the tap was taken.
  bool tap();
};

class TextField : public DisplayObject {
 public:
  TextField() : DisplayObject(Kind::Text) { mouseEnabled = false; }
  std::string text;
  std::string font = "sans";
  double size = 32;
  std::uint32_t color = 0xffffff;
  std::string align = "left";  // left, center, right
  bool bold = false;
};

// Shows one child through a fixed rectangle and repeats it vertically without end, so a reel strip
// may scroll forever. The rectangle is in the window's own coordinates.
class MaskedWindow : public DisplayObject {
 public:
  MaskedWindow() : DisplayObject(Kind::Window) {}
  Rect rect;
  std::uint32_t fill = 0xffffff;
  bool smoothing = true;
  // Vertical period of the repetition; 0 takes the content's own height.
  double period = 0;
  DisplayPtr content() const { return children().empty() ? nullptr : children().front(); }
};

}  // namespace vm
