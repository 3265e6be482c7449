#include "platform/desktop/App.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Guard.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/FrameSignature.h"
#include "platform/desktop/WebKitView.h"
#include "platform/desktop/WindowDialogs.h"
#include "platform/frontend/FrontEnd.h"
#include "platform/render/Renderer.h"

namespace vm::desktop {

// [SECTIONS]
//   Helpers (sizes, memory figures, the screenshot target, routed addresses, the scripted app)
//   Setting up and ending
//   The window loop
//   The script runner
//   Input
//   The picture: viewport, drawing, screenshots
//   Benchmark hooks
//   Options

namespace {

// ---- Helpers ----------------------------------------------------------------------------------

// What a window manager's title bar and frame take of the screen's usable height, at most: the
// first guess, before the window manager says what its frame takes.
constexpr int kTitleBarRoom = 48;
// How long a new window waits for the window manager to say how thick its frame is.
constexpr int kFrameWaitMs = 500;

bool parseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  return (in >> w >> x >> h) && x == 'x' && w > 0 && h > 0 && in.peek() == EOF;
}

// A field of /proc/self/status in kB (VmHWM: peak resident memory, RssFile: the mapped files, that
// is the libraries); 0 where there is none.
long statusKb(const char* field) {
  long kb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
        kb = std::atol(line + n + 1);
        break;
      }
    std::fclose(f);
  }
  return kb;
}

// An off-screen target the size of the device, for screenshots.
struct Target {
  GLuint fbo = 0, tex = 0;
  int w = 0, h = 0;
  void make(int width, int height) {
    w = width;
    h = height;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~Target() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
  }
};

class Runner;

// Addresses of the game's score server go to another one (--score-server), the rest as they are.
struct Route {
  std::string from, to;
  std::string operator()(const std::string& url) const {
    if (from.empty() || to.empty() || url.compare(0, from.size(), from) != 0) return url;
    return to + url.substr(from.size());
  }
};

class RoutedHttp : public Http {
 public:
  RoutedHttp(Http& http, const Route& route) : http_(http), route_(route) {}
  void post(const std::string& url, const std::string& formBody) override { http_.post(route_(url), formBody); }

 private:
  Http& http_;
  const Route& route_;
};

class RoutedWebView : public WebView {
 public:
  RoutedWebView(WebView& view, const Route& route) : view_(view), route_(route) {
    view_.onLoaded = [this] {
      if (onLoaded) onLoaded();
    };
  }
  void open(const std::string& url, int x, int y, int w, int h) override { view_.open(route_(url), x, y, w, h); }
  void dispose() override { view_.dispose(); }

 private:
  WebView& view_;
  const Route& route_;
};

// The app as a script sees it: the same app, but its keys come in through the window's own key
// handling (Runner::pressKey), as a key on the keyboard does.
class KeyedApp : public App {
 public:
  explicit KeyedApp(Runner& runner) : runner_(runner) {}
  DisplayPtr view() const override;
  void activate() override;
  void deactivate() override;
  void key(Key key) override;
  access::Focus* focus() override;
  bool open(const std::string& screen) override;
  // Beside the app's: the window's title ("window", "title"), where the focus is said.
  std::optional<std::string> field(const std::string& object, const std::string& name) const override;

 private:
  Runner& runner_;
};

// The window, its main loop, and what the desktop does its own way as the device scripts play on
// (the rest is every front end's, platform/frontend).
class Runner : public frontend::FrontEnd {
 public:
  Runner(const Options& o, const Paths& p, const ArtLibrary& art, const AppFactory& f)
      : FrontEnd(art, f), opt_(o), paths_(p), keyed_(*this) {}
  ~Runner() override {
    if (app_) stopGame();
  }
  int run();

  // script::Device. A script plays in the window's frames: a wait lets them run.
  std::string name() const override { return "the desktop"; }
  App* app() override { return app_ ? &keyed_ : nullptr; }
  void setDisplay(int width, int height) override;
  Answer answerDialog(const std::string& label) override { return answerOn(*dialogs_, label); }
  bool open(const std::string& screen) override;
  bool screenshot(const std::string& path) override;
  // A device key, from the keyboard or a script.
  void pressKey(Key key);
  // A window event: the keyboard's, the mouse's, the window's own (a script's keys come this way).
  void handle(const SDL_Event& e);
  // The window's title: it says what has the keyboard focus.
  std::string title() const { return window_ ? SDL_GetWindowTitle(window_) : ""; }
  void setTitle(const std::string& what) {
    if (window_) SDL_SetWindowTitle(window_, ("Velmora: " + what).c_str());
  }
  const std::string& announced() const { return announcer_.said; }
  App& game() const { return *app_; }

 private:
  // Setting up and ending.
  bool setUp();
  void fitToWorkArea();
  void startServices();
  int finish();
  // The window loop.
  using SteadyClock = std::chrono::steady_clock;
  void loop();
  void waitForWake();
  void advanceClock();
  void pumpServices();
  void drawIfChanged();
  void sleepUntilDue();
  bool virtualTime() const { return opt_.offscreen || opt_.fast; }
  // The script runner: false when the run ends here.
  bool stepScript();
  // Input and the window's picture.
  void gameStarted() override;
  void tapAtWindow(int x, int y, bool down);
  void layoutViewport();
  bool deviceToWindow(int& x, int& y, int& w, int& h) const;
  bool placePage(int& x, int& y, int& w, int& h, double& zoom) const;
  bool saveScreenshot(const std::string& path);
  void drawToWindow();
  bool writeRecording();
  // The benchmark's figures.
  void reportMemory();

  Options opt_;
  Paths paths_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<render::PngFolder> pictures_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<Target> target_;

  // Services.
  std::unique_ptr<AlSound> sound_;
  std::unique_ptr<ProfileStore> store_;
  DesktopLifecycle lifecycle_;
  Route route_;
  std::unique_ptr<WebKitView> webView_;
  std::unique_ptr<RoutedWebView> routedWebView_;
  std::unique_ptr<CurlHttp> http_;
  std::unique_ptr<RoutedHttp> routedHttp_;
  BrowserUrls urls_;
  std::unique_ptr<WindowDialogs> dialogs_;
  std::unique_ptr<DesktopNotifications> notifications_;
  OsSecrets secrets_;
  std::string deviceId_;  // the installation's, kept in its device-id file
  // The game's announcements go where a screen reader follows the window: its title.
  struct TitleAnnouncer : Announcer {
    explicit TitleAnnouncer(Runner& r) : runner(r) {}
    void announce(const std::string& text) override {
      said = text;
      runner.setTitle(text);
    }
    Runner& runner;
    std::string said;  // the latest, for scripts (@window.announced)
  } announcer_{*this};

  KeyedApp keyed_;
  bool active_ = true;
  bool minimised_ = false;
  bool redraw_ = true;  // the window's picture was lost (shown, exposed, resized): draw even if unchanged
  std::uint64_t drawnSignature_ = 0;
  long framesDrawn_ = 0;
  int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;  // the device's picture in the window's drawable

  // The loop's pace: real time since t0_ is the stage clock's since v0_.
  bool paced_ = false;
  SteadyClock::time_point t0_, nextWake_;
  Micros v0_ = 0;
  bool screenshotDue_ = false;
  Micros screenshotAt_ = 0;
  int exitCode_ = 0;
  std::size_t recordedInputs_ = 0;  // inputs in the recording's file
  bool recordingFailed_ = false;    // said once
  bool noPresent_ = false;          // the video driver has no display to present to
  // The window still holds its last frame after a swap (a software rasteriser copies the picture out;
  // a GPU usually trades buffers): then only what changed is drawn again.
  bool swapKeepsPicture_ = false;
  bool swapKeepsPicture();
  long peakBeforeMachineKb_ = 0;  // peak resident memory when the script first opened a machine
};

DisplayPtr KeyedApp::view() const { return runner_.game().view(); }
void KeyedApp::activate() { runner_.game().activate(); }
void KeyedApp::deactivate() { runner_.game().deactivate(); }
access::Focus* KeyedApp::focus() { return runner_.game().focus(); }
bool KeyedApp::open(const std::string& screen) { return runner_.game().open(screen); }
std::optional<std::string> KeyedApp::field(const std::string& object, const std::string& name) const {
  if (object == "window" && name == "title") return runner_.title();
  if (object == "window" && name == "announced") return runner_.announced();
  return runner_.game().field(object, name);
}

// ---- Setting up and ending ---------------------------------------------------------------------

int Runner::run() {
  if (!setUp()) return 1;
  startServices();
  if (!opt_.script.empty() && !loadScriptFile(opt_.script, std::cerr)) return 2;
  if (!scripted()) startGame();
  loop();
  if (opt_.fast) reportMemory();
  return finish();
}

bool Runner::setUp() {
#if defined(__GLIBC__)
  // Pictures come and go with the screens: their pixels (decoded, resized, copied into textures)
  // are large blocks that glibc would otherwise keep in the heap after they are freed, raising its
  // threshold each time. Blocks of 128 KiB and up are mapped on their own and go back when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
  if (opt_.offscreen) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // Without a GPU, Mesa's software rasteriser starts a thread per core, and their hand-overs cost
  // more than they win at a phone's window size: two do it unless the user says otherwise.
  SDL_setenv("LP_NUM_THREADS", "2", 0);
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "velmora: cannot open a window: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The renderer draws in painter's order and masks with the scissor: no depth or stencil buffer,
  // which at 1080x1920 would be 8 MB of memory the game never touches.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  int ww = opt_.windowWidth, wh = opt_.windowHeight;
  const char* videoDriver = SDL_GetCurrentVideoDriver();
  const bool screenless = opt_.offscreen || (videoDriver && std::string(videoDriver) == "offscreen");
  if (!screenless && !opt_.windowGiven) {
    // The first window fits the screen's usable height (a 768-pixel laptop has no room for 960),
    // with room for a title bar, and keeps the portrait shape.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
      int room = usable.h - kTitleBarRoom;
      if (room > 0 && room < wh) {
        ww = std::max(1, static_cast<int>(static_cast<double>(ww) * room / wh + 0.5));
        wh = room;
      }
    }
    opt_.windowWidth = ww;
    opt_.windowHeight = wh;
  }
  if (opt_.displayWidth > 0 && !opt_.offscreen) {
    // The window keeps the phone's shape but stays the default window's height.
    double s = std::min(static_cast<double>(opt_.windowWidth) / opt_.displayWidth,
                        static_cast<double>(opt_.windowHeight) / opt_.displayHeight);
    ww = std::max(1, static_cast<int>(opt_.displayWidth * s + 0.5));
    wh = std::max(1, static_cast<int>(opt_.displayHeight * s + 0.5));
  }
  Uint32 flags =
      SDL_WINDOW_OPENGL | (opt_.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  window_ = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
  if (!window_) {
    std::cerr << "velmora: cannot open a window: " << SDL_GetError() << "\n";
    return false;
  }
  if (!screenless && !opt_.windowGiven) fitToWorkArea();
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    std::cerr << "velmora: no OpenGL ES 2 context: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_GL_SetSwapInterval(1);
  noPresent_ = screenless && videoDriver && std::string(videoDriver) == "offscreen";
  swapKeepsPicture_ = !opt_.offscreen && swapKeepsPicture();
  pictures_ = std::make_unique<render::PngFolder>(paths_.pictures);
  renderer_ =
      std::make_unique<render::Renderer>(*pictures_, paths_.fonts + "/Lato-Bold.ttf", paths_.fonts + "/Lato-Black.ttf");
  try {
    renderer_->init();
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return false;
  }
  return true;
}

void Runner::fitToWorkArea() {
  // The window with its frame lies inside the work area (the screen less the panels), as high as
  // the default window or as the work area allows, centred in it. The frame is known only once the
  // window manager has taken the window: until then the window keeps the first guess.
  int top = 0, left = 0, bottom = 0, right = 0;
  for (int waited = 0; waited < kFrameWaitMs; waited += 10) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 && top + left + bottom + right > 0) break;
    SDL_Delay(10);
  }
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) != 0 || usable.h <= 0)
    return;
  const Options defaults;
  const int room = usable.h - top - bottom;
  if (room <= 0) return;
  // The default window, smaller where the work area is lower; a phone's shape inside it.
  const double boxH = std::min(defaults.windowHeight, room),
               boxW = static_cast<double>(defaults.windowWidth) * boxH / defaults.windowHeight;
  const double shapeW = opt_.displayWidth > 0 ? opt_.displayWidth : boxW,
               shapeH = opt_.displayWidth > 0 ? opt_.displayHeight : boxH;
  const double f = std::min(boxW / shapeW, boxH / shapeH);
  const int ww = std::clamp(static_cast<int>(shapeW * f + 0.5), 1, std::max(1, usable.w - left - right));
  const int wh = std::max(1, static_cast<int>(shapeH * f + 0.5));
  int cw = 0, ch = 0;
  SDL_GetWindowSize(window_, &cw, &ch);
  if (cw != ww || ch != wh) SDL_SetWindowSize(window_, ww, wh);
  // SDL places the window's own area, the window manager's frame around it.
  SDL_SetWindowPosition(window_, usable.x + left + std::max(0, (usable.w - left - right - ww) / 2),
                        usable.y + top + std::max(0, (room - wh) / 2));
  if (wh < defaults.windowHeight)
    std::printf("velmora: window %dx%d, to fit the screen's work area of %d pixels high with the window's frame\n", ww,
                wh, usable.h);
  opt_.windowWidth = ww;
  opt_.windowHeight = wh;
}

void Runner::startServices() {
  int devW = opt_.displayWidth, devH = opt_.displayHeight;
  if (devW <= 0) SDL_GL_GetDrawableSize(window_, &devW, &devH);
  makeStage(devW, devH, systemTime);
  layoutViewport();
  const bool scripted = !opt_.script.empty() || !opt_.screenshot.empty();
  sound_ = std::make_unique<AlSound>(stage_->motion(), paths_.sounds, opt_.silent || opt_.offscreen);
  if (scripted) {
    // A scripted run plays on a fresh profile of its own and leaves the player's untouched.
    store_ = std::make_unique<MemoryStore>();
  } else {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder(), ec);
    store_ = std::make_unique<SqliteStore>(dataFolder() + "/profile.db");
  }
  route_ = Route{opt_.gameScoreServer, opt_.scoreServer};
  http_ = std::make_unique<CurlHttp>();
  routedHttp_ = std::make_unique<RoutedHttp>(*http_, route_);
  webView_ = std::make_unique<WebKitView>(
      opt_.offscreen ? nullptr : window_,
      [this](int& x, int& y, int& w, int& h, double& zoom) { return placePage(x, y, w, h, zoom); },
      VELMORA_PAGE_PROGRAM, [this](Key key) { pressKey(key); });
  routedWebView_ = std::make_unique<RoutedWebView>(*webView_, route_);
  seed(opt_.seeded ? opt_.seed : (scripted ? 1 : std::random_device{}()));
  if (scripted) clock_->pin(frontend::scriptedStart());
  dialogs_ = std::make_unique<WindowDialogs>(*stage_);
  notifications_ = std::make_unique<DesktopNotifications>(*clock_, !opt_.offscreen);
  // A scripted run plays as a fresh installation of its own, with an identifier for the run.
  deviceId_ = scripted ? "desktop-" + secrets_.randomHex(16) : installationId(dataFolder(), secrets_);
  useServices(Services{.sound = sound_.get(),
                       .store = store_.get(),
                       .lifecycle = &lifecycle_,
                       .webView = routedWebView_.get(),
                       .http = routedHttp_.get(),
                       .urls = &urls_,
                       .secrets = &secrets_,
                       .dialogs = dialogs_.get(),
                       .notifications = notifications_.get(),
                       .announcer = &announcer_,
                       .deviceId = deviceId_,
                       // No desktop setting to read: the settings overlay's switch alone decides.
                       .systemReducesMotion = nullptr},
              [this](const std::string& a) { return sound_->length(a); });
  makeAds(deviceId_);
  hasAds_ = opt_.ads;
  if (!opt_.record.empty()) {
    // Sound ends come on the stage clock, as the headless device's do; the replay is told each length.
    sound_->setTimedEnds(true);
    startRecording(!scripted);
    std::printf("velmora: recording the session to %s\n", opt_.record.c_str());
    std::fflush(stdout);
  }
}

int Runner::finish() {
  if (script_ && script_->outcome() == script::Outcome::Failed) exitCode_ = std::max(exitCode_, 1);
  if (recordingOn() && !writeRecording()) exitCode_ = std::max(exitCode_, 1);
  // The game goes first: its screens hold channels and handlers of the services below.
  stopGame();
  webView_.reset();
  renderer_.reset();
  target_.reset();
  SDL_GL_DeleteContext(gl_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
  return exitCode_;
}

bool Runner::writeRecording() {
  // Written whole beside the file and renamed over it: a game killed while writing leaves the
  // recording as it stood at the input before.
  const std::string part = opt_.record + ".part";
  std::ofstream out(part, std::ios::trunc);
  out << *recording();
  out.close();
  std::error_code ec;
  if (out) std::filesystem::rename(part, opt_.record, ec);
  if (!out || ec) {
    std::filesystem::remove(part, ec);
    if (!recordingFailed_) std::cerr << "velmora: cannot write the recording " << opt_.record << "\n";
    recordingFailed_ = true;
    return false;
  }
  recordedInputs_ = recordingInputs();
  return true;
}

// ---- The window loop ---------------------------------------------------------------------------

// A window's loop wakes at most once a display frame (60 Hz), or at once for an event, and draws
// only when what the stage shows has changed: a still lobby costs next to nothing. Waking goes by
// the steady clock, so the game's virtual time stays the real elapsed time however the loop is
// paced. While the window is minimised nothing is drawn and the game's timers run at a 10 Hz wake.
// Off-screen and fast runs go as fast as they can, a frame of virtual time at a time.
void Runner::loop() {
  t0_ = nextWake_ = SteadyClock::now();
  v0_ = stage_->motion().now();
  paced_ = !virtualTime();
  while (!quit_ && !lifecycle_.exitRequested) {
    if (paced_) waitForWake();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (!stepScript()) break;
    // The recording goes to its file at every input, before the clock moves on from it: a session
    // that crashes or is killed still replays up to its last input.
    if (recordingOn() && recordingInputs() != recordedInputs_) writeRecording();
    advanceClock();
    followSystemClock();
    pumpServices();
    drawIfChanged();
    if (paced_ && scriptDone() && !redraw_ && !sound_->busy() && !webView_->shown()) sleepUntilDue();
  }
}

void Runner::waitForWake() {
  const auto now = SteadyClock::now();
  if (minimised_) nextWake_ = std::max(nextWake_, now + std::chrono::milliseconds(100));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(nextWake_ - now).count();
  // SDL waits on the window system's connection; a driver without one (offscreen) would poll every
  // millisecond instead, so there the loop simply sleeps.
  SDL_Event e;
  if (ms > 0 && noPresent_)
    SDL_Delay(static_cast<Uint32>(ms));
  else if (ms > 0 && SDL_WaitEventTimeout(&e, static_cast<int>(ms)))
    handle(e);
  nextWake_ = std::max(nextWake_ + std::chrono::microseconds(frontend::kFrame), SteadyClock::now());
}

void Runner::advanceClock() {
  Motion& motion = stage_->motion();
  if (virtualTime()) {
    Micros next = nextFrame();
    if (screenshotDue_) next = std::min(next, screenshotAt_);
    motion.advanceTo(next);
  } else {
    auto real = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - t0_).count();
    motion.advanceTo(std::max(motion.now(), v0_ + static_cast<Micros>(real)));
  }
}

void Runner::pumpServices() {
  sound_->pump();
  webView_->pump();
  notifications_->pump();
  dialogs_->pump();
  reapChildren();
  if (access::Focus* focus = app_ ? app_->focus() : nullptr) focus->refresh();  // the ring follows the stage
}

void Runner::drawIfChanged() {
  if (opt_.offscreen || minimised_) return;
  // A fast run is a measurement of drawing: it draws every frame.
  const std::uint64_t signature = frameSignature(*stage_);
  if (opt_.fast || redraw_ || signature != drawnSignature_) {
    drawToWindow();
    drawnSignature_ = signature;
    redraw_ = false;
    ++framesDrawn_;
  }
}

void Runner::sleepUntilDue() {
  // Nothing moves on the stage until the next timer (a still lobby: the countdown's second), so the
  // loop sleeps until then; a tap or a window event still wakes it at once. A quarter second at
  // most, for the services polled here.
  Motion& motion = stage_->motion();
  const Micros due = std::min(motion.nextDue(), motion.now() + 250000);
  const auto dueReal = t0_ + std::chrono::microseconds(due - v0_);
  if (dueReal > nextWake_) nextWake_ = std::chrono::time_point_cast<SteadyClock::duration>(dueReal);
}

// ---- The script runner -------------------------------------------------------------------------

bool Runner::stepScript() {
  if (!playScript()) {
    exitCode_ = 2;
    return false;
  }
  Motion& motion = stage_->motion();
  if (scriptDone()) {
    if (!opt_.screenshot.empty() && !screenshotDue_) {
      screenshotDue_ = true;
      screenshotAt_ = std::max(motion.now(), waitUntil_) + msToMicros(opt_.afterMs);
    }
    // Off-screen and fast runs end with their script.
    if (virtualTime() && opt_.screenshot.empty() && !waiting()) return false;
  }
  if (screenshotDue_ && motion.now() >= screenshotAt_) {
    if (!saveScreenshot(opt_.screenshot)) exitCode_ = 1;
    return false;
  }
  return true;
}

void Runner::setDisplay(int width, int height) {
  opt_.displayWidth = width;
  opt_.displayHeight = height;
  stage_->setDeviceSize(width, height);
  layoutViewport();
}

// ---- Input -----------------------------------------------------------------------------------

void Runner::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) tapAtWindow(e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      int w = 0, h = 0;
      SDL_GetWindowSize(window_, &w, &h);
      tapAtWindow(static_cast<int>(e.tfinger.x * w), static_cast<int>(e.tfinger.y * h), e.type == SDL_FINGERDOWN);
      break;
    }
    case SDL_KEYDOWN: {
      if (e.key.repeat) break;
      SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK)
        pressKey(Key::Back);
      else if (k == SDLK_MENU)
        pressKey(Key::Menu);
      else if (k == SDLK_TAB)
        pressKey((e.key.keysym.mod & KMOD_SHIFT) ? Key::ShiftTab : Key::Tab);
      else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
        pressKey(Key::Enter);
      else if (k == SDLK_SPACE)
        pressKey(Key::Space);
      else if (k == SDLK_F1)
        pressKey(Key::Figures);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) minimised_ = true;
          if (active_) {
            active_ = false;
            if (app_) app_->deactivate();
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
            minimised_ = false;
            redraw_ = true;
          }
          if (!active_) {
            active_ = true;
            if (app_) app_->activate();
          }
          break;
        case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
          minimised_ = false;
          redraw_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          layoutViewport();
          if (webView_) webView_->follow();
          redraw_ = true;
          break;
        default: break;
      }
      break;
    default: break;
  }
}

void Runner::tapAtWindow(int x, int y, bool down) {
  int winW = 0, winH = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  if (winW <= 0 || winH <= 0 || vw_ <= 0 || vh_ <= 0) return;
  double fx = x * static_cast<double>(dw) / winW, fy = y * static_cast<double>(dh) / winH;
  double topOfPicture = dh - vy_ - vh_;
  double px = (fx - vx_) * stage_->deviceWidth() / vw_;
  double py = (fy - topOfPicture) * stage_->deviceHeight() / vh_;
  if (dialogs_->isOpen()) {
    // A dialog is modal: the game's buttons behind it take nothing, and a press begun on them is off.
    pointer_->cancel();
    if (down)
      dialogs_->press(px, py);
    else
      dialogs_->release(px, py);
  } else if (down) {
    pointer_->press(px, py);
  } else {
    pointer_->release(px, py);
  }
}

void Runner::pressKey(Key key) {
  // A dialog takes the keys while it is up: the back key answers as closing it would (as a
  // phone's does), Enter with its first button; nothing reaches the game behind it.
  if (dialogs_->isOpen()) {
    if (key == Key::Back) dialogs_->back();
    if (key == Key::Enter) dialogs_->accept();
    return;
  }
  // A shown ad is a screen of its own, as on a phone: the back key closes it when it may be closed
  // and does nothing before; no key reaches the game behind it (the focus keys reach the ad's own
  // close button, as a finger does).
  if (ads_ && ads_->cardShown() && !access::Focus::isFocusKey(key)) {
    if (key == Key::Back) guarded("back key on an ad", [this] { ads_->dismiss(); });
    return;
  }
  if (app_) guarded(keyName(key), [this, key] { app_->key(key); });
}

void KeyedApp::key(Key key) {
  // A script's key comes in as the keyboard's would, through the same mapping of keys.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.mod = key == Key::ShiftTab ? KMOD_LSHIFT : KMOD_NONE;
  switch (key) {
    case Key::Back: e.key.keysym.sym = SDLK_ESCAPE; break;
    case Key::Menu: e.key.keysym.sym = SDLK_MENU; break;
    case Key::Tab:
    case Key::ShiftTab: e.key.keysym.sym = SDLK_TAB; break;
    case Key::Enter: e.key.keysym.sym = SDLK_RETURN; break;
    case Key::Space: e.key.keysym.sym = SDLK_SPACE; break;
    case Key::Figures: e.key.keysym.sym = SDLK_F1; break;
    case Key::Other: runner_.pressKey(key); return;
  }
  runner_.handle(e);
}

void Runner::gameStarted() {
  if (access::Focus* focus = app_->focus()) {
    // The window's title says what has the keyboard focus, where a screen reader follows it.
    focus->onFocus = [this](const access::Control& c) {
      std::string title = c.name;
      if (c.on) title += *c.on ? ", on" : ", off";
      if (!c.enabled && c.role != access::Role::Row) title += ", unavailable";  // a row is read, not tapped
      setTitle(title);
    };
  }
}

// ---- The picture: viewport, drawing, screenshots -----------------------------------------------

void Runner::layoutViewport() {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  if (opt_.displayWidth > 0) {
    double s = std::min(static_cast<double>(dw) / opt_.displayWidth, static_cast<double>(dh) / opt_.displayHeight);
    vw_ = static_cast<int>(opt_.displayWidth * s);
    vh_ = static_cast<int>(opt_.displayHeight * s);
    vx_ = (dw - vw_) / 2;
    vy_ = dh - vh_;  // anchored to the top, like the canvas
  } else {
    vx_ = vy_ = 0;
    vw_ = dw;
    vh_ = dh;
    if (stage_ && dw > 0 && dh > 0) stage_->setDeviceSize(dw, dh);
  }
}

bool Runner::deviceToWindow(int& x, int& y, int& w, int& h) const {
  int winW = 0, winH = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const int devW = stage_->deviceWidth(), devH = stage_->deviceHeight();
  if (winW <= 0 || winH <= 0 || dw <= 0 || dh <= 0 || devW <= 0 || devH <= 0) return false;
  // Device pixels -> the drawable (GL's picture is anchored at vx_, vy_ from the bottom) -> the
  // window's own coordinates, clipped to the game's picture.
  const double sx = static_cast<double>(vw_) / devW, sy = static_cast<double>(vh_) / devH;
  const double top = dh - vy_ - vh_;
  double x0 = vx_ + std::max(0, x) * sx, x1 = vx_ + std::min(devW, x + w) * sx;
  double y0 = top + std::max(0, y) * sy, y1 = top + std::min(devH, y + h) * sy;
  const double kx = static_cast<double>(winW) / dw, ky = static_cast<double>(winH) / dh;
  x = static_cast<int>(x0 * kx + 0.5);
  y = static_cast<int>(y0 * ky + 0.5);
  w = static_cast<int>(x1 * kx + 0.5) - x;
  h = static_cast<int>(y1 * ky + 0.5) - y;
  return w > 0 && h > 0;
}

bool Runner::placePage(int& x, int& y, int& w, int& h, double& zoom) const {
  // A page looks at every window size as it does in the default window: its rectangle and its
  // text scale with the window. Where the device is the window itself, the game's rectangle (in
  // the pixels of a phone) is taken as on a device the default window's size, then scaled.
  const Options defaults;
  if (opt_.displayWidth <= 0 && vw_ > 0 && vh_ > 0) {
    const double f =
        std::min(static_cast<double>(vw_) / defaults.windowWidth, static_cast<double>(vh_) / defaults.windowHeight);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(defaults.windowWidth, x + w), y1 = std::min(defaults.windowHeight, y + h);
    x = static_cast<int>(x0 * f + 0.5);
    y = static_cast<int>(y0 * f + 0.5);
    w = static_cast<int>(x1 * f + 0.5) - x;
    h = static_cast<int>(y1 * f + 0.5) - y;
  }
  if (!deviceToWindow(x, y, w, h)) return false;
  int winW = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &winW, nullptr);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  if (dw <= 0) return false;
  zoom = static_cast<double>(vw_) * winW / dw / defaults.windowWidth;
  return true;
}

void Runner::drawToWindow() {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // A frame a slot game draws mostly changes a small part of the screen (a countdown, a light, a
  // count): where the window still holds the last frame, only that part is drawn again, and nothing
  // is handed to the display when nothing changed. A lost picture (shown, exposed, resized) is drawn
  // whole.
  const bool holds = swapKeepsPicture_ && !redraw_;
  if (!holds) {
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0.02f, 0.01f, 0.04f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (!renderer_->drawChanges(*stage_, vx_, vy_, vw_, vh_, 0x05020a, holds)) return;
  // A swap on a real window hands the frame over and waits for the display. The offscreen driver's
  // swap does neither: without a flush, Mesa's software rasteriser bins frame after frame into one
  // ever larger scene, and without the wait it queues up to dozens of frames, each holding its own
  // bins. Finishing the frame here keeps one in flight, as a display would.
  if (noPresent_) glFinish();
  SDL_GL_SwapWindow(window_);
}

bool Runner::swapKeepsPicture() {
  // Three frames of the backdrop's colour, a step of blue apart, too little to see: after them the
  // buffer holds the last one only if the swap copied it out. Trading two or three buffers would
  // leave an older frame or nothing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  const int blues[] = {8, 10, 12};
  for (int b : blues) {
    glClearColor(5 / 255.f, 2 / 255.f, b / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window_);
  }
  unsigned char px[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return px[2] == blues[2] && px[0] == 5;
}

bool Runner::screenshot(const std::string& path) {
  // In a window on a display, the picture is the window as the player sees it, a page over the game
  // included, and the page's text goes beside it (PATH.txt).
  if (!opt_.offscreen && webView_->shown()) {
    drawToWindow();
    glFinish();
    webView_->pump();
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (webView_->captureWindow(path)) {
      std::ofstream(path + ".txt") << webView_->pageText();
      return true;
    }
  }
  return saveScreenshot(path);
}

bool Runner::saveScreenshot(const std::string& path) {
  int w = stage_->deviceWidth(), h = stage_->deviceHeight();
  if (!target_ || target_->w != w || target_->h != h) {
    target_ = std::make_unique<Target>();
    target_->make(w, h);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target_->fbo);
  renderer_->draw(*stage_, 0, 0, w, h, 0x000000);
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // GL's rows run from the bottom.
  stbi_flip_vertically_on_write(1);
  if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
    std::cerr << "velmora: cannot write " << path << "\n";
    return false;
  }
  return true;
}

// ---- Benchmark hooks ---------------------------------------------------------------------------

// A fast run is a measurement (tests/desktop/bench): the memory before a script first opens a
// machine, and at the end where the memory went.
bool Runner::open(const std::string& screen) {
  if (!peakBeforeMachineKb_) peakBeforeMachineKb_ = statusKb("VmHWM");
  return app_->open(screen);
}

void Runner::reportMemory() {
  const auto& tm = renderer_->textureMemory();
  std::printf(
      "memory: peak %.1f MB; %.1f MB before the first machine; libraries %.1f MB now; textures %.1f MB "
      "at most (%d uploads, %d let go)\n",
      statusKb("VmHWM") / 1024.0, peakBeforeMachineKb_ / 1024.0, statusKb("RssFile") / 1024.0, tm.peakBytes / 1048576.0,
      tm.uploads, tm.released);
  std::fflush(stdout);
}

}  // namespace

// ---- Options ----------------------------------------------------------------------------------

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--display") {
      if (!value(v) || !parseSize(v, o.displayWidth, o.displayHeight)) {
        if (error.empty()) error = "--display takes WIDTHxHEIGHT, for example 1080x2220";
        return false;
      }
    } else if (a == "--window") {
      if (!value(v) || !parseSize(v, o.windowWidth, o.windowHeight)) {
        if (error.empty()) error = "--window takes WIDTHxHEIGHT";
        return false;
      }
      o.windowGiven = true;
    } else if (a == "--no-ads") {
      o.ads = false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--after") {
      if (!value(v)) return false;
      try {
        o.afterMs = script::timeMs(v, "--after");
      } catch (const std::exception& e) {
        error = e.what();
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v)) return false;
      try {
        o.seed = script::seedValue(v);
        o.seeded = true;
      } catch (const std::exception& e) {
        error = e.what();
        return false;
      }
    } else if (a == "--record") {
      if (!value(o.record)) return false;
    } else if (a == "--score-server") {
      if (!value(o.scoreServer)) return false;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--silent") {
      o.silent = true;
    } else {
      error = "unknown argument " + a;
      return false;
    }
  }
  if (!o.screenshot.empty()) {
    // A screenshot is taken off-screen, at the device's own size.
    o.offscreen = true;
    if (o.displayWidth <= 0) {
      o.displayWidth = o.windowWidth;
      o.displayHeight = o.windowHeight;
    }
  }
  return true;
}

int run(const Options& options, const Paths& paths, const ArtLibrary& art, const AppFactory& factory) {
  Runner r(options, paths, art, factory);
  return r.run();
}

}  // namespace vm::desktop
