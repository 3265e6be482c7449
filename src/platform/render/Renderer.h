#pragma once
// The OpenGL ES 2 renderer of the desktop front end, written to GL ES 2 alone so that the web front
// end can share it. It draws the display tree of a stage: pictures stretched over each object's
// bounds, position, scale, rotation, alpha, the colour transform (tint toward a colour), masked
// windows that repeat their content vertically, and text.
// It knows nothing of the game and never changes the tree. The caller owns the GL context.
//
// Steady state allocates nothing: textures are made the first time a picture is drawn and kept
// while it is drawn, vertices go into one preallocated buffer that is flushed when the texture or
// clip rectangle changes.
//
// Texture memory follows what is on screen. A picture is uploaded at the size its bounds take in
// the viewport (never above its own size), so a small window holds small textures; when it is later
// drawn bigger (a larger window, a screenshot at the device's size) it is loaded again at that
// size. A picture stays loaded while the screen it was last drawn on (a child of the stage's root)
// is up, shown or not (a reel's blurred symbols between spins, a win's banner and lights between
// wins), so an open screen uploads nothing after its first spin and win; a quarter of a second
// after its screen left the stage it is let go, and loaded again when it comes back.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/stage/Stage.h"

namespace vm::render {

// Straight (not premultiplied) RGBA, rows from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Where pictures come from: a folder of PNG files, a packed archive, a test's own images.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  // False when there is no such picture; the renderer then draws nothing for it.
  virtual bool load(const std::string& name, Image& out) = 0;
  // Goes up when pictures that were not there before may have come (the web page fetches them
  // while the game runs); the renderer then tries the ones it lacks again.
  virtual unsigned revision() const { return 0; }
};

// PNG files named after the picture: "<folder>/symbols/jackpot.png".
class PngFolder : public PictureSource {
 public:
  explicit PngFolder(std::string folder) : folder_(std::move(folder)) {}
  bool load(const std::string& name, Image& out) override;

 private:
  std::string folder_;
};

struct RenderStats {
  int quads = 0;
  int drawCalls = 0;
  // The parts of the viewport drawn again (drawChanges) and the pixels they cover; a whole draw is
  // one part of the whole viewport.
  int parts = 0;
  long long pixels = 0;
};

// Bytes of texture memory the renderer holds (pictures, font atlases with their mipmaps).
struct TextureMemory {
  std::size_t bytes = 0, peakBytes = 0;
  int textures = 0, uploads = 0, released = 0;
};

class Font;

class Renderer {
 public:
  // fontRegular and fontBold are TrueType files; text fields choose by their bold flag.
  Renderer(PictureSource& pictures, const std::string& fontRegular, const std::string& fontBold);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Makes the GL objects; call once with the context current. Throws with the reason on failure.
  void init();
  // Draws the stage into a viewport of the bound framebuffer: vw x vh pixels whose lower left corner
  // is (vx, vy) in GL's window coordinates. The viewport shows the device's whole pixel area (it
  // may be smaller than the device it stands for). The rest of the framebuffer is cleared.
  void draw(const Stage& stage, int vx, int vy, int vw, int vh, std::uint32_t clearColor = 0x000000);
  // The same picture for a window that mostly stands still, drawing only what changed since the
  // last frame drawn this way (a countdown's digits, a blinking light, the reels' windows while they
  // turn: each part that changed on its own, from the last opaque picture that hides all of it) when
  // `holdsLastFrame` says the framebuffer still holds that frame (a window whose swap copies the
  // picture out rather than trading buffers); otherwise the whole frame. The pixels are those a
  // whole draw gives. False when nothing changed and nothing was drawn.
  bool drawChanges(const Stage& stage, int vx, int vy, int vw, int vh, std::uint32_t clearColor, bool holdsLastFrame);
  const RenderStats& stats() const { return stats_; }
  const TextureMemory& textureMemory() const { return memory_; }
  // Frames a picture stays loaded after its screen left the stage: a quarter of a second, so that a
  // screen that closes gives its pictures back while the next one loads its own.
  static constexpr int kKeepFrames = 15;

 private:
  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;              // as uploaded
    int sourceWidth = 0, sourceHeight = 0;  // the picture's own size
    std::size_t bytes = 0;
    std::uint64_t lastFrame = 0;
    unsigned revision = 0;  // the source's revision when a load last failed
    bool opaque = false;    // every texel as uploaded fully covers
    // The screen (a child of the stage's root) it was last drawn on; the pointer only tells
    // whether that changed.
    std::weak_ptr<DisplayObject> screen;
    const DisplayObject* screenDrawn = nullptr;
  };
  // The colour transform accumulated down the tree: rgb' = rgb * mul + off (on covered pixels).
  struct Tint {
    float mul = 1, r = 0, g = 0, b = 0, alpha = 1;
  };
  struct Scissor {
    bool on = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Scissor& o) const {
      return on == o.on && (!on || (x == o.x && y == o.y && w == o.w && h == o.h));
    }
  };
  static Scissor intersect(const Scissor& a, const Scissor& b);
  // A run of quads of one texture under one scissor, in the order they are drawn, and the box
  // their corners span (viewport pixels, rows from the top).
  struct Batch {
    unsigned tex = 0;
    Scissor scissor;
    std::size_t first = 0, quads = 0;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  };
  // What one frame draws: its quads' vertices, their batches and, for each quad, a hash of all
  // that decides its pixels (texture, scissor, vertices) with the batch it is in. A frame is
  // recorded whole before anything is sent to GL, so that it can be compared with the frame before.
  struct Quad {
    std::uint64_t hash = 0;
    std::uint32_t batch = 0;
    // An upright rectangle of an opaque texture at full alpha: it hides whatever lies under it.
    bool opaque = false;
  };
  struct Frame {
    std::vector<float> verts;
    std::vector<Batch> batches;
    std::vector<Quad> quads;
    int vx = 0, vy = 0, vw = 0, vh = 0;  // the viewport it was recorded for
    std::uint32_t clear = 0;
  };

  // The picture's texture, good for drawing it over needW x needH framebuffer pixels.
  const Texture* texture(const std::string& name, double needW, double needH);
  bool load(const std::string& name, Texture& t, double needW, double needH);
  void release(Texture& t);
  void releaseUnused(const Stage& stage);
  void drawNode(const DisplayObject& node, const Affine& parent, const Tint& tint);
  void drawWindow(const MaskedWindow& w, const Affine& m, const Tint& tint);
  void drawText(const TextField& t, const Affine& m, const Tint& tint);
  void quad(unsigned tex, const Affine& m, double x0, double y0, double x1, double y1, float u0, float v0, float u1,
            float v1, const Tint& tint, bool opaqueTexture = false);
  void setScissor(const Scissor& s);
  // Records the stage's quads into frame_ for a viewport of vw x vh at (vx, vy).
  void record(const Stage& stage, int vx, int vy, int vw, int vh);
  // Sends the recorded frame from its quad `from` on to GL, clipped to `clip` when it is on;
  // `sent` when the frame's vertices are already in the vertex buffer, whole.
  void submit(const Scissor& clip, bool sent, std::size_t from = 0);
  // The last quad of the frame that hides all of `part`, where drawing the part can begin; none
  // (the frame's size) when no quad does.
  std::size_t coveringQuad(const Scissor& part) const;
  // Puts the frame's vertices in the vertex buffer whole when they fit; false when they do not.
  bool sendVertices();
  // The parts of the viewport that differ between last_ and frame_ (GL window coordinates) into
  // parts_: none when the frames draw the same.
  void findChangedParts();
  bool sameQuad(std::size_t oldQuad, std::size_t newQuad) const;
  // The pixels a quad of a frame can touch (GL window coordinates); empty when none.
  Scissor footprint(const Frame& f, std::size_t quad) const;
  void beginGl(int vx, int vy, int vw, int vh);
  void clearPart(std::uint32_t clearColor, const Scissor& clip);
  void countPart(const Scissor& clip);

  PictureSource& pictures_;
  std::string fontPaths_[2];
  std::unique_ptr<Font> fonts_[2];
  std::unordered_map<std::string, Texture> textures_;
  unsigned white_ = 0;
  unsigned program_ = 0, vbo_ = 0, ibo_ = 0;
  int uProj_ = -1, uTex_ = -1;
  Frame frame_, last_;
  // Kept between frames so that finding the changes allocates nothing once warm.
  std::vector<std::uint16_t> common_;    // lengths of the longest common runs of quads
  std::vector<char> keptOld_, keptNew_;  // the quads of each frame the other draws the same
  std::vector<Scissor> parts_;
  Scissor scissor_;
  Affine deviceToFb_;
  int vx_ = 0, vy_ = 0, vh_ = 0;
  RenderStats stats_;
  TextureMemory memory_;
  std::uint64_t frameCount_ = 0;
  std::weak_ptr<DisplayObject> screen_;  // the screen being recorded
  const DisplayObject* screenDrawn_ = nullptr;
  double pixelsPerUnit_ = 1;  // framebuffer pixels per canvas unit
};

}  // namespace vm::render
