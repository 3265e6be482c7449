// The GL ES 2 renderer drawn off-screen (SDL's offscreen driver with Mesa): what the display tree
// asks for lands on the right pixels, and every clip of the game's artwork draws something.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "platform/headless/HeadlessServices.h"
#include "platform/render/Renderer.h"
#include "shell/Game.h"
#include "support/BigWinSession.h"

namespace vm::render {
namespace {

// One hidden window and GL context for the whole test program.
class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    window = SDL_CreateWindow("test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

// Solid-colour pictures made on the spot: "solid/RRGGBB", or "solid/RRGGBBAA" to see through.
class SolidPictures : public PictureSource {
 public:
  bool load(const std::string& name, Image& out) override {
    if (name.rfind("solid/", 0) != 0) return false;
    const std::string hex = name.substr(6);
    auto c = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    const std::uint8_t alpha = hex.size() > 6 ? static_cast<std::uint8_t>(c) : 255;
    if (hex.size() > 6) c >>= 8;
    out.width = out.height = 4;
    out.rgba.clear();
    for (int i = 0; i < 16; ++i)
      out.rgba.insert(out.rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                       static_cast<std::uint8_t>(c), alpha});
    return true;
  }
};

struct Pixels {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top
  std::uint32_t at(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }
};

// An off-screen colour target, bound while it is drawn into.
class Target {
 public:
  Target(int w, int h) : w_(w), h_(h) {
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
  }
  ~Target() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &tex_);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }
  // What it holds, rows from the top.
  Pixels read() const {
    bind();
    Pixels px{w_, h_, std::vector<std::uint8_t>(static_cast<std::size_t>(w_) * h_ * 4)};
    std::vector<std::uint8_t> up(px.rgba.size());
    glReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    for (int y = 0; y < h_; ++y)
      std::copy_n(&up[static_cast<std::size_t>(h_ - 1 - y) * w_ * 4], w_ * 4,
                  &px.rgba[static_cast<std::size_t>(y) * w_ * 4]);
    return px;
  }

 private:
  int w_, h_;
  GLuint tex_ = 0, fbo_ = 0;
};

// Draws the stage into an off-screen target of the device's size and reads it back.
Pixels drawStage(Renderer& r, const Stage& stage, std::uint32_t clear) {
  Target target(stage.deviceWidth(), stage.deviceHeight());
  r.draw(stage, 0, 0, stage.deviceWidth(), stage.deviceHeight(), clear);
  return target.read();
}

std::string fontPath(const char* file) { return std::string(VELMORA_ASSETS) + "/fonts/" + file; }

// A clip of one solid picture; `alpha` below 255 makes the picture itself see-through.
std::shared_ptr<Clip> solid(const std::string& name, std::uint32_t colour, Rect r, int alpha = 255) {
  auto c = std::make_shared<Clip>(Kind::Sprite);
  c->name = name;
  char buf[20];
  if (alpha < 255)
    std::snprintf(buf, sizeof buf, "solid/%06x%02x", colour, alpha);
  else
    std::snprintf(buf, sizeof buf, "solid/%06x", colour);
  c->frames = {Frame{"", buf}};
  c->bounds = r;
  return c;
}

struct RenderFixture : ::testing::Test {
  SolidPictures pictures;
  Renderer renderer{pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf")};
  Stage stage{960, 1708};  // one pixel per canvas unit
  void SetUp() override { renderer.init(); }
  Pixels draw() { return drawStage(renderer, stage, 0x000000); }
};

TEST_F(RenderFixture, MaskedWindowRepeatsItsContentVerticallyAndClipsToItsRectangle) {
  // A strip of two 100-unit cells, red over blue, seen through a 200-unit window.
  auto strip = std::make_shared<Clip>();
  strip->bounds = Rect{0, 0, 100, 200};
  strip->addChild(solid("red", 0xff0000, Rect{0, 0, 100, 100}));
  auto blue = solid("blue", 0x0000ff, Rect{0, 0, 100, 100});
  blue->y = 100;
  strip->addChild(blue);
  strip->y = -1250;  // far above the window: only the repetition can fill it
  auto window = std::make_shared<MaskedWindow>();
  window->x = 100;
  window->y = 300;
  window->rect = Rect{0, 0, 100, 200};
  window->period = 200;
  window->fill = 0x00ff00;
  window->addChild(strip);
  stage.root()->addChild(window);
  Pixels px = draw();
  // -1250 is 150 past a whole number of periods: the window starts 50 units into the red cell.
  EXPECT_EQ(px.at(150, 310), 0xff0000u);
  EXPECT_EQ(px.at(150, 360), 0x0000ffu);
  EXPECT_EQ(px.at(150, 455), 0xff0000u);
  EXPECT_EQ(px.at(150, 295), 0x000000u);  // above the window
  EXPECT_EQ(px.at(150, 505), 0x000000u);  // below it
  EXPECT_EQ(px.at(95, 400), 0x000000u);   // beside it
}

TEST_F(RenderFixture, ColourTransformAlphaRotationAndScale) {
  auto white = solid("white", 0xff0000, Rect{0, 0, 100, 100});  // red, tinted fully toward white
  white->tintColor = 0xffffff;
  white->tintAmount = 1;
  auto half = solid("half", 0xff0000, Rect{0, 0, 100, 100});
  half->x = 200;
  half->tintColor = 0x0000ff;
  half->tintAmount = 0.5;
  auto faded = std::make_shared<DisplayObject>();  // alpha multiplies down the tree
  faded->alpha = 0.5;
  faded->x = 400;
  faded->addChild(solid("inner", 0xffffff, Rect{0, 0, 100, 100}));
  auto turned = solid("turned", 0x00ff00, Rect{0, 0, 200, 50});
  turned->x = 700;
  turned->y = 200;
  turned->rotation = 90;  // clockwise: the bar now hangs to the left of x = 700
  auto big = solid("big", 0xffff00, Rect{0, 0, 10, 10});
  big->y = 500;
  big->scaleX = 30;
  big->scaleY = 5;
  auto hidden = solid("hidden", 0xffffff, Rect{0, 0, 100, 100});
  hidden->y = 700;
  hidden->visible = false;
  for (const auto& o : std::vector<DisplayPtr>{white, half, faded, turned, big, hidden}) stage.root()->addChild(o);
  Pixels px = draw();
  EXPECT_EQ(px.at(50, 50), 0xffffffu);
  std::uint32_t h = px.at(250, 50);
  EXPECT_NEAR(static_cast<int>(h >> 16), 128, 2);
  EXPECT_EQ(h & 0xff00, 0u);
  EXPECT_NEAR(static_cast<int>(h & 0xff), 128, 2);
  EXPECT_NEAR(static_cast<int>(px.at(450, 50) >> 16), 128, 2);
  EXPECT_EQ(px.at(680, 300), 0x00ff00u);
  EXPECT_EQ(px.at(720, 300), 0x000000u);
  EXPECT_EQ(px.at(290, 545), 0xffff00u);
  EXPECT_EQ(px.at(310, 545), 0x000000u);
  EXPECT_EQ(px.at(50, 750), 0x000000u);
}

TEST_F(RenderFixture, TextDrawsInItsColourInsideItsBoxAndFollowsAlignment) {
  auto makeText = [&](const std::string& align, double y) {
    auto t = std::make_shared<TextField>();
    t->text = "WIN";
    t->size = 60;
    t->color = 0xffd000;
    t->align = align;
    t->bold = true;
    t->bounds = Rect{0, 0, 900, 80};
    t->x = 30;
    t->y = y;
    stage.root()->addChild(t);
  };
  makeText("left", 100);
  makeText("right", 300);
  Pixels px = draw();
  auto inkIn = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += px.at(x, y) != 0;
    return n;
  };
  EXPECT_GT(inkIn(30, 200, 100, 180), 500);  // left-aligned text at the left of its box
  EXPECT_EQ(inkIn(300, 960, 100, 180), 0);
  EXPECT_GT(inkIn(760, 930, 300, 380), 500);  // right-aligned at the right
  EXPECT_EQ(inkIn(0, 700, 300, 380), 0);
  EXPECT_EQ(inkIn(0, 960, 190, 290), 0);  // nothing between the boxes
  // The ink is the text's colour (its solid middle, away from the smoothed edges).
  std::map<std::uint32_t, int> colours;
  for (int y = 100; y < 180; ++y)
    for (int x = 30; x < 200; ++x) ++colours[px.at(x, y)];
  colours.erase(0);
  auto top = std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_EQ(top->first, 0xffd000u);
}

// Pictures of 400 x 400 pixels in one colour, counting how often each is read.
class BigPictures : public PictureSource {
 public:
  bool load(const std::string& name, Image& out) override {
    ++loads[name];
    out.width = out.height = 400;
    out.rgba.assign(400 * 400 * 4, 255);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i + 1] = out.rgba[i + 2] = 0;  // red
    return true;
  }
  std::map<std::string, int> loads;
};

TEST(TextureMemory, FollowsTheDrawnSizeAndLetsGoOfPicturesNoLongerDrawn) {
  BigPictures pictures;
  Renderer renderer(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  renderer.init();
  const std::size_t fonts = renderer.textureMemory().bytes;
  auto pic = std::make_shared<Clip>(Kind::Sprite);
  pic->frames = {Frame{"", "big"}};
  pic->bounds = Rect{0, 0, 400, 400};
  pic->x = 100;

  // Half a pixel per canvas unit: the picture is held at 200 x 200 and still fills its bounds.
  Stage small(480, 854);
  small.root()->addChild(pic);
  Pixels px = drawStage(renderer, small, 0x000000);
  EXPECT_EQ(renderer.textureMemory().bytes - fonts, 200u * 200 * 4);
  EXPECT_EQ(px.at(52, 2), 0xff0000u);
  EXPECT_EQ(px.at(248, 198), 0xff0000u);
  EXPECT_EQ(px.at(252, 100), 0x000000u);

  // Drawn at one pixel per unit it is loaded again at its own size, and no larger after that.
  pic->removeFromParent();
  Stage full(960, 1708);
  full.root()->addChild(pic);
  drawStage(renderer, full, 0x000000);
  drawStage(renderer, full, 0x000000);
  EXPECT_EQ(renderer.textureMemory().bytes - fonts, 400u * 400 * 4);
  EXPECT_EQ(pictures.loads["big"], 2);

  // Off the stage, it stays for a while (a screen that comes straight back finds it), then goes.
  pic->removeFromParent();
  for (int f = 0; f < Renderer::kKeepFrames / 2; ++f) renderer.draw(full, 0, 0, 960, 1708);
  EXPECT_EQ(renderer.textureMemory().textures, 1);
  for (int f = 0; f < 2 * Renderer::kKeepFrames; ++f) renderer.draw(full, 0, 0, 960, 1708);
  EXPECT_EQ(renderer.textureMemory().textures, 0);
  EXPECT_EQ(renderer.textureMemory().bytes, fonts);
  EXPECT_EQ(renderer.textureMemory().peakBytes, fonts + 400u * 400 * 4);
}

// A machine's reels show their blurred symbols only while they spin, its lights and its win's
// banner only at a win: while the screen is open those pictures stay loaded, so a spin or a win
// uploads nothing after the first; once the screen leaves the stage they go.
TEST(TextureMemory, AnOpenScreenKeepsItsPicturesAndLetsGoWhenItCloses) {
  BigPictures pictures;
  Renderer renderer(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  renderer.init();
  auto sprite = [](std::vector<Frame> frames, double y) {
    auto c = std::make_shared<Clip>(Kind::Sprite);
    c->frames = std::move(frames);
    c->bounds = Rect{0, y, 400, 400};
    return c;
  };
  auto screen = std::make_shared<Clip>(Kind::Clip);
  auto symbol = sprite({Frame{"", "symbol"}, Frame{"", "symbol_blur"}}, 0);
  auto light = sprite({Frame{"", "light"}}, 500);
  auto banner = sprite({Frame{"", "banner"}}, 1000);
  screen->addChild(symbol);
  screen->addChild(light);
  Stage stage(960, 1708);
  stage.root()->addChild(screen);
  auto frames = [&](int n) {
    for (int f = 0; f < n; ++f) renderer.draw(stage, 0, 0, 960, 1708);
  };

  // The first spin and the first win load what they show; the banner closes with the win.
  frames(1);
  symbol->gotoFrame(2);
  screen->addChild(banner);
  frames(1);
  symbol->gotoFrame(1);
  banner->removeFromParent();
  const int uploads = renderer.textureMemory().uploads;
  EXPECT_EQ(uploads, 4);
  // Seconds between spins, the light out: the next spin and win load nothing again.
  light->visible = false;
  frames(10 * Renderer::kKeepFrames);
  symbol->gotoFrame(2);
  light->visible = true;
  screen->addChild(banner);
  frames(1);
  EXPECT_EQ(renderer.textureMemory().uploads, uploads);
  EXPECT_EQ(renderer.textureMemory().textures, 4);

  // The screen closes: its pictures go.
  screen->removeFromParent();
  frames(3 * Renderer::kKeepFrames);
  EXPECT_EQ(renderer.textureMemory().textures, 0);
  EXPECT_EQ(renderer.textureMemory().released, 4);
}

// The window's way of drawing: a framebuffer that still holds the last frame gets only the part
// that changed. Played through the game itself (the splash, the lobby's countdown, a machine
// spinning, its win and count), every frame it holds must be the frame a whole draw gives, and a
// frame that changed nothing must draw nothing.
TEST(DrawingChanges, EveryFrameIsTheWholeDrawAndAStillFrameDrawsNothing) {
  PngFolder pictures(VELMORA_PICTURES);
  Renderer whole(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  Renderer changes(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  whole.init();
  changes.init();
  Stage stage(270, 480);
  headless::Device device(stage.motion());
  device.hasAds = false;
  device.random.seed(5);
  auto app = makeGame(stage, gameArt(), device.services());
  stage.root()->addChild(app->view());
  const int w = stage.deviceWidth(), h = stage.deviceHeight();
  Target window(w, h), reference(w, h);
  int still = 0, drawn = 0;
  std::vector<long long> turning;  // pixels drawn again while the reels turn
  bool reelsTurn = false;
  auto frame = [&](int n) {
    SCOPED_TRACE(n);
    window.bind();
    if (changes.drawChanges(stage, 0, 0, w, h, 0x05020a, n > 0))
      ++drawn;
    else
      ++still;
    if (reelsTurn) turning.push_back(changes.stats().pixels);
    reference.bind();
    whole.draw(stage, 0, 0, w, h, 0x05020a);
    EXPECT_TRUE(window.read().rgba == reference.read().rgba) << "the window differs from a whole draw";
  };
  int n = 0;
  for (; n < 330; ++n, stage.motion().advance(1000.0 / 60)) frame(n);  // splash into the lobby
  app->open("gameFour");
  auto machine = app->view()->children().back();
  auto spin = std::dynamic_pointer_cast<Button>(machine->find("buttonCont/spinBtn"));
  ASSERT_TRUE(spin);
  for (int k = 0; k < 420; ++k, ++n, stage.motion().advance(1000.0 / 60)) {
    if (k == 40) spin->tap();
    reelsTurn = k > 45 && k < 100;  // all three reels turn for the first second
    frame(n);
  }
  // While the reels turn, only they and what moves beside them (the badge) are drawn again: a
  // frame draws less than a quarter of the screen, however far apart the moving parts lie.
  ASSERT_FALSE(turning.empty());
  std::sort(turning.begin(), turning.end());
  EXPECT_LT(turning[turning.size() / 2], w * h / 4) << "pixels drawn again in a frame while the reels turn";
  // Nothing moves between two draws at the same moment; a framebuffer that lost its picture is
  // drawn whole all the same.
  window.bind();
  changes.drawChanges(stage, 0, 0, w, h, 0x05020a, true);
  EXPECT_FALSE(changes.drawChanges(stage, 0, 0, w, h, 0x05020a, true));
  EXPECT_TRUE(changes.drawChanges(stage, 0, 0, w, h, 0x05020a, false));
  EXPECT_GT(still, 0);
  EXPECT_GT(drawn, 100);
}

// How often each part of the screen flashes, read from the drawn pixels frame by frame at 60 Hz:
// the screen as cells of about a ninth of its width, each cell's mean relative luminance. A flash
// is a pair of opposing changes of at least a tenth of full luminance with the darker side below
// 0.8, as photosensitivity guidelines count them; `worst` is the most changes (half flashes) any
// cell made in any one second.
class FlashMeter {
 public:
  static constexpr int kCell = 20;  // pixels
  void add(const Pixels& px) {
    const int cols = px.w / kCell, rows = px.h / kCell;
    if (cells_.empty()) cells_.resize(static_cast<std::size_t>(cols * rows));
    for (int cy = 0; cy < rows; ++cy)
      for (int cx = 0; cx < cols; ++cx) {
        double sum = 0;
        for (int y = cy * kCell; y < (cy + 1) * kCell; ++y)
          for (int x = cx * kCell; x < (cx + 1) * kCell; ++x) sum += luminance(px.at(x, y));
        follow(cells_[static_cast<std::size_t>(cy * cols + cx)], sum / (kCell * kCell));
      }
    ++frame_;
  }
  int worst() const {
    int most = 0;
    for (const Cell& c : cells_)
      for (std::size_t i = 0; i < c.changes.size(); ++i) {
        std::size_t j = i;
        while (j < c.changes.size() && c.changes[j] < c.changes[i] + 60) ++j;
        most = std::max(most, static_cast<int>(j - i));
      }
    return most;
  }

 private:
  struct Cell {
    double extreme = -1;  // the brightest (rising) or darkest (falling) since the last change
    int direction = 0;
    std::vector<int> changes;  // the frames at which it turned
  };
  static double luminance(std::uint32_t rgb) {
    auto lin = [](std::uint32_t c) {
      const double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb >> 16 & 0xff) + 0.7152 * lin(rgb >> 8 & 0xff) + 0.0722 * lin(rgb & 0xff);
  }
  void follow(Cell& c, double l) {
    if (c.extreme < 0) c.extreme = l;
    const bool further = c.direction >= 0 ? l > c.extreme : l < c.extreme;
    if (c.direction != 0 && further) {
      c.extreme = l;
      return;
    }
    const double darker = std::min(l, c.extreme);
    if (std::abs(l - c.extreme) >= 0.1 && darker < 0.8) {
      c.direction = l > c.extreme ? 1 : -1;
      c.changes.push_back(frame_);
      c.extreme = l;
    }
  }
  std::vector<Cell> cells_;
  int frame_ = 0;
};

// A machine's most eventful seconds (a fast spin into a mega win that completes a level) drawn
// frame by frame: with calm motion on, no part of the screen changes its brightness more than three
// times in any second (one and a half flashes; the guidelines allow three). Full motion, the meter
// sees the flashing that calm motion removes (the win box's chasing lights, the racing reels).
TEST(FlashRate, CalmMotionFlashesNoPartOfTheScreenMoreThanThreeTimesASecond) {
  PngFolder pictures(VELMORA_PICTURES);
  Renderer renderer(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  renderer.init();
  auto worstOf = [&](bool calm) {
    testing::BigWinSession session(180, 320, calm);
    Stage& stage = session.stage;
    EXPECT_TRUE(session.spinIntoMegaWin());
    Target target(stage.deviceWidth(), stage.deviceHeight());
    FlashMeter meter;
    for (int k = 0; k < 60 * 10; ++k, stage.motion().advance(1000.0 / 60)) {
      renderer.draw(stage, 0, 0, stage.deviceWidth(), stage.deviceHeight(), 0x05020a);
      meter.add(target.read());
    }
    EXPECT_EQ(session.device.store.number("levelNumber"), 2.0) << "the count ended in a level-up";
    return meter.worst();
  };
  const int full = worstOf(false), calm = worstOf(true);
  EXPECT_LE(calm, 3) << "calm motion: changes in the worst second";
  EXPECT_GT(full, 6) << "full motion: changes in the worst second";
  std::printf("changes in the worst second: full motion %d, calm %d\n", full, calm);
}

// The changes a frame can make, one after another on a small stage: each picture drawn by changes
// must be the whole draw's.
TEST_F(RenderFixture, DrawingOnlyTheChangesFollowsEveryKindOfChange) {
  auto back = solid("back", 0x203040, Rect{0, 0, 960, 1708});
  auto box = solid("box", 0xff0000, Rect{0, 0, 100, 100});
  box->x = 100;
  box->y = 100;
  auto label = std::make_shared<TextField>();
  label->bounds = Rect{0, 0, 600, 80};
  label->y = 600;
  label->size = 60;
  label->text = "59 : 47";
  auto far = solid("far", 0x00ff00, Rect{0, 0, 80, 80});
  far->x = 700;
  far->y = 1200;
  // Over everything: a band that hides what is under it and a pane that lets it through.
  auto cover = solid("cover", 0x0000ff, Rect{0, 800, 960, 300});
  auto pane = solid("pane", 0xffff00, Rect{0, 300, 960, 200}, 128);
  stage.root()->addChild(back);
  stage.root()->addChild(box);
  stage.root()->addChild(far);
  stage.root()->addChild(label);
  stage.root()->addChild(cover);
  stage.root()->addChild(pane);
  const std::function<void()> changes[] = {
      [] {},
      [&] { box->x = 400; },               // moved
      [&] { box->alpha = 0.5; },           // faded
      [&] { label->text = "9"; },          // shorter text
      [&] { label->text = "1,234,567"; },  // longer text
      [&] { box->visible = false; },       // gone
      [&] {
        box->visible = true;
        box->y = 1500;
      },                                          // back elsewhere
      [&] { stage.root()->removeChild(label); },  // removed from the tree
      [&] {
        back->tintColor = 0xffffff;
        back->tintAmount = 0.5;
      },  // under everything
      [&] {
        box->x = 50;
        far->x = 850;
      },                      // two places far apart at once
      [&] { box->y = 850; },  // under the band that hides it
      [&] { box->y = 350; },  // under the pane that lets it through
      [&] { box->y = 790; },  // half under the band
      [&] { far->y = 340; },  // another under the pane
      [&] { far->visible = false; },
      [&] {
        stage.root()->removeChild(box);
        stage.root()->addChild(box);
      },  // the same box, now drawn over the pane and the band
  };
  Target target(960, 1708);
  int step = 0;
  for (const auto& change : changes) {
    SCOPED_TRACE(step++);
    change();
    target.bind();
    renderer.drawChanges(stage, 0, 0, 960, 1708, 0x000000, step > 1);
    const Pixels got = target.read();
    const Pixels want = draw();
    auto firstDifference = [&]() -> std::string {
      for (int y = 0; y < 1708; y += 3)
        for (int x = 0; x < 960; x += 3)
          if (got.at(x, y) != want.at(x, y)) return std::to_string(x) + "," + std::to_string(y);
      return "";
    };
    EXPECT_EQ(firstDifference(), "") << "the picture differs from a whole draw there";
  }
}

TEST(GameArtwork, EveryClipDrawsSomething) {
  PngFolder pictures(VELMORA_PICTURES);
  Renderer renderer(pictures, fontPath("Lato-Bold.ttf"), fontPath("Lato-Black.ttf"));
  renderer.init();
  const ArtLibrary& art = gameArt();
  for (const auto& name : art.clipNames()) {
    SCOPED_TRACE(name);
    Stage stage(480, 854);  // half size keeps the test quick
    auto clip = art.make(name);
    // Centre the clip's bounds on the canvas, or put a page where the game puts it.
    const Rect& b = clip->bounds;
    if (b.w > 0 && b.h > 0) {
      clip->x = 480 - (b.x + b.w / 2);
      clip->y = 854 - (b.y + b.h / 2);
    } else {
      clip->x = 480;
    }
    stage.root()->addChild(clip);
    Pixels px = drawStage(renderer, stage, 0x123456);
    int changed = 0;
    std::set<std::uint32_t> colours;
    for (int y = 0; y < px.h; y += 2)
      for (int x = 0; x < px.w; x += 2) {
        std::uint32_t c = px.at(x, y);
        if (c != 0x123456) ++changed;
        colours.insert(c);
      }
    EXPECT_GT(changed, 100) << "blank";
    EXPECT_GT(colours.size(), 3u) << "a flat colour, not a picture";
  }
}

}  // namespace
}  // namespace vm::render
