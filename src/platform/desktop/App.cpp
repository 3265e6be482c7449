#include "platform/desktop/App.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
#include "platform/render/Renderer.h"

namespace vm::desktop {

namespace {

using headless::script::parseStoreValue;
using headless::script::topmostOfClass;
using headless::script::words;

bool parseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  return (in >> w >> x >> h) && x == 'x' && w > 0 && h > 0 && in.peek() == EOF;
}


std::string restAfter(const std::string& line, std::size_t n) {
  auto w = words(line);
  std::string out;
  for (std::size_t i = n; i < w.size(); ++i) out += (out.empty() ? "" : " ") + w[i];
  return out;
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

class Runner {
 public:
  Runner(const Options& o, const Paths& p, const headless::AppFactory& f, const ClipMaker& m)
      : opt_(o), paths_(p), factory_(f), makeClip_(m) {}
  int run();

 private:
  bool setUp();
  void startGame();
  void handle(const SDL_Event& e);
  void tapAtWindow(int x, int y, bool down);
  void layoutViewport();
  bool stepScript();  // runs script commands until one waits; false when the run should end
  void command(const std::vector<std::string>& w, const std::string& line);
  bool saveScreenshot(const std::string& path);
  void drawToWindow();

  Options opt_;
  Paths paths_;
  const headless::AppFactory& factory_;
  const ClipMaker& makeClip_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<render::PngFolder> pictures_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<Target> target_;

  // Services.
  std::unique_ptr<AlSound> sound_;
  std::unique_ptr<ProfileStore> store_;
  DesktopLifecycle lifecycle_;
  BrowserWebView webView_;
  std::unique_ptr<CurlHttp> http_;
  BrowserUrls urls_;
  std::unique_ptr<SeededRandom> random_;
  std::unique_ptr<DesktopClock> clock_;
  std::unique_ptr<SdlDialogs> dialogs_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<TestAds> ads_;
  RecordingSocial social_;
  OsSecrets secrets_;
  bool hasDialogs_ = true, hasNotifications_ = true, hasSocial_ = true;

  std::unique_ptr<headless::ScenarioApp> app_;
  bool active_ = true;
  int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;  // the device's picture in the window's drawable
  std::shared_ptr<Button> pressed_;

  std::vector<std::string> script_;
  std::size_t scriptLine_ = 0;
  Micros waitUntil_ = 0;
  bool screenshotDue_ = false;
  Micros screenshotAt_ = 0;
  int exitCode_ = 0;
  bool quit_ = false;
  bool noPresent_ = false;  // the video driver has no display to present to
  long peakBeforeMachineKb_ = 0;  // peak resident memory when the script first opened a machine
};

bool Runner::setUp() {
#if defined(__GLIBC__)
  // Pictures come and go with the screens: their pixels (decoded, resized, copied into textures)
  // are large blocks that glibc would otherwise keep in the heap after they are freed, raising its
  // threshold each time. Blocks of 128 KiB and up are mapped on their own and go back when freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
  if (opt_.offscreen) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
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
  int ww = opt_.windowWidth, wh = opt_.windowHeight;
  if (opt_.displayWidth > 0 && !opt_.offscreen) {
    // The window keeps the phone's shape but stays the default window's height.
    double s = std::min(static_cast<double>(opt_.windowWidth) / opt_.displayWidth,
                        static_cast<double>(opt_.windowHeight) / opt_.displayHeight);
    ww = std::max(1, static_cast<int>(opt_.displayWidth * s + 0.5));
    wh = std::max(1, static_cast<int>(opt_.displayHeight * s + 0.5));
  }
  Uint32 flags = SDL_WINDOW_OPENGL | (opt_.offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  window_ = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh, flags);
  if (!window_) {
    std::cerr << "velmora: cannot open a window: " << SDL_GetError() << "\n";
    return false;
  }
  gl_ = SDL_GL_CreateContext(window_);
  if (!gl_) {
    std::cerr << "velmora: no OpenGL ES 2 context: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_GL_SetSwapInterval(1);
  const char* driver = SDL_GetCurrentVideoDriver();
  noPresent_ = driver && std::string(driver) == "offscreen";
  pictures_ = std::make_unique<render::PngFolder>(paths_.pictures);
  renderer_ = std::make_unique<render::Renderer>(*pictures_, paths_.fonts + "/Lato-Bold.ttf",
                                                 paths_.fonts + "/Lato-Black.ttf");
  try {
    renderer_->init();
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return false;
  }
  return true;
}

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

void Runner::startGame() {
  Services s;
  s.sound = sound_.get();
  s.store = store_.get();
  s.lifecycle = &lifecycle_;
  s.webView = &webView_;
  s.http = http_.get();
  s.urls = &urls_;
  s.random = random_.get();
  s.clock = clock_.get();
  s.secrets = &secrets_;
  s.dialogs = hasDialogs_ ? dialogs_.get() : nullptr;
  s.notifications = hasNotifications_ ? notifications_.get() : nullptr;
  s.ads = opt_.ads ? ads_.get() : nullptr;
  s.social = hasSocial_ ? &social_ : nullptr;
  app_ = factory_(*stage_, s);
  // The test ads' card is added to the stage later and so lies above the game.
  stage_->root()->addChildAt(app_->view(), 0);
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
  // A tap is a press and a release on the same button, as on a phone.
  auto hit = stage_->hitTest(px, py);
  if (down) {
    pressed_ = hit;
  } else {
    if (hit && hit == pressed_) hit->tap();
    pressed_ = nullptr;
  }
}

void Runner::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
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
      if (k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK) {
        if (lifecycle_.onKey) guarded("back key", [this] { lifecycle_.onKey(Key::Back); });
      } else if (k == SDLK_MENU) {
        if (lifecycle_.onKey) guarded("menu key", [this] { lifecycle_.onKey(Key::Menu); });
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          if (active_) {
            active_ = false;
            if (lifecycle_.onDeactivate) lifecycle_.onDeactivate();
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          if (!active_) {
            active_ = true;
            if (lifecycle_.onActivate) lifecycle_.onActivate();
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          layoutViewport();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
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

void Runner::drawToWindow() {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, dw, dh);
  glClearColor(0.02f, 0.01f, 0.04f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  renderer_->draw(*stage_, vx_, vy_, vw_, vh_, 0x05020a);
  // A swap on a real window hands the frame over and waits for the display. The offscreen driver's
  // swap does neither: without a flush, Mesa's software rasteriser bins frame after frame into one
  // ever larger scene, and without the wait it queues up to dozens of frames, each holding its own
  // bins. Finishing the frame here keeps one in flight, as a display would.
  if (noPresent_) glFinish();
  SDL_GL_SwapWindow(window_);
}

void Runner::command(const std::vector<std::string>& w, const std::string& line) {
  const std::string& cmd = w[0];
  auto need = [&](std::size_t n) {
    if (w.size() < n) throw std::runtime_error("too few words for " + cmd);
  };
  Motion& motion = stage_->motion();
  if (cmd == "display" || cmd == "nodialogs" || cmd == "nonotifications" || cmd == "nosocial" || cmd == "noads") {
    if (app_) throw std::runtime_error(cmd + " must come before start");
    if (cmd == "display") {
      need(2);
      int dw = 0, dh = 0;
      if (!parseSize(w[1], dw, dh)) throw std::runtime_error("display is WIDTHxHEIGHT");
      opt_.displayWidth = dw;
      opt_.displayHeight = dh;
      stage_->setDeviceSize(dw, dh);
      layoutViewport();
    } else if (cmd == "nodialogs") {
      hasDialogs_ = false;
    } else if (cmd == "nonotifications") {
      hasNotifications_ = false;
    } else if (cmd == "nosocial") {
      hasSocial_ = false;
    } else {
      opt_.ads = false;
    }
    return;
  }
  if (cmd == "store") {
    need(3);
    store_->set(w[1], parseStoreValue(restAfter(line, 2)));
    store_->flush();
  } else if (cmd == "random") {
    for (std::size_t i = 1; i < w.size(); ++i) random_->queue(headless::script::randomValue(w[i]));
  } else if (cmd == "seed") {
    need(2);
    random_ = std::make_unique<SeededRandom>(headless::script::seedValue(w[1]));
  } else if (cmd == "clock") {
    need(2);
    auto t = DateTime::parseIso(w[1]);
    if (!t) throw std::runtime_error("clock takes an ISO date-time: " + w[1]);
    clock_->pin(*t);
  } else if (cmd == "start") {
    if (app_) throw std::runtime_error("start comes once");
    startGame();
  } else if (!app_) {
    // Every other command needs the game: it starts now if the script did not say when.
    startGame();
    command(w, line);
  } else if (cmd == "wait") {
    need(2);
    waitUntil_ = motion.now() + msToMicros(headless::script::timeMs(w[1], "wait"));
  } else if (cmd == "tap") {
    need(2);
    std::size_t slash = w[1].find('/');
    DisplayPtr screen = topmostOfClass(stage_->root(), w[1].substr(0, slash));
    DisplayPtr o = screen && slash != std::string::npos ? screen->find(w[1].substr(slash + 1)) : screen;
    if (!o) throw std::runtime_error("no such part: " + w[1]);
    if (auto b = std::dynamic_pointer_cast<Button>(o)) b->tap();
  } else if (cmd == "key") {
    need(2);
    if (lifecycle_.onKey) lifecycle_.onKey(w[1] == "back" ? Key::Back : w[1] == "menu" ? Key::Menu : Key::Other);
  } else if (cmd == "activate" || cmd == "deactivate") {
    auto& fn = cmd == "activate" ? lifecycle_.onActivate : lifecycle_.onDeactivate;
    if (fn) fn();
  } else if (cmd == "open") {
    need(2);
    if (!peakBeforeMachineKb_) peakBeforeMachineKb_ = statusKb("VmHWM");
    if (!app_->open(w[1])) throw std::runtime_error("no such screen: " + w[1]);
  } else if (cmd == "dialog") {
    need(2);
    dialogs_->answer(restAfter(line, 1));
  } else if (cmd == "ads") {
    // The test ads load by themselves; "ads dismiss" closes a shown card as its close button does
    // (when it can be closed), and other "ads ..." lines of the headless scripts are accepted as is.
    if (w.size() > 1 && w[1] == "dismiss") ads_->dismiss();
  } else if (cmd == "show") {
    // show CLIP [X Y]: a clip of the artwork on top of everything, by default where the game puts
    // its screens and pop-ups (x = 480, y = 0).
    need(2);
    DisplayPtr clip = makeClip_ ? makeClip_(w[1]) : nullptr;
    if (!clip) throw std::runtime_error("no such clip: " + w[1]);
    clip->x = w.size() > 3 ? std::stod(w[2]) : 480;
    clip->y = w.size() > 3 ? std::stod(w[3]) : 0;
    stage_->root()->addChild(clip);
  } else if (cmd == "hide") {
    need(2);
    if (auto o = topmostOfClass(stage_->root(), w[1])) o->removeFromParent();
  } else if (cmd == "screenshot") {
    need(2);
    if (!saveScreenshot(w[1])) exitCode_ = 1;
  } else if (cmd == "quit") {
    quit_ = true;
  } else if (cmd == "expect" || cmd == "print" || cmd == "clearlog" || cmd == "sound" || cmd == "restart") {
    // Checks belong to the headless runner; the window only plays the script.
  } else {
    throw std::runtime_error("unknown command: " + cmd);
  }
}

bool Runner::stepScript() {
  Motion& motion = stage_->motion();
  while (scriptLine_ < script_.size() && motion.now() >= waitUntil_ && !quit_) {
    const std::string& line = script_[scriptLine_++];
    auto w = words(line);
    if (w.empty() || w[0][0] == '#') continue;
    try {
      command(w, line);
    } catch (const std::exception& e) {
      std::cerr << opt_.script << ":" << scriptLine_ << ": " << e.what() << "\n";
      exitCode_ = 2;
      return false;
    }
  }
  return true;
}

int Runner::run() {
  if (!setUp()) return 1;
  int devW = opt_.displayWidth, devH = opt_.displayHeight;
  if (devW <= 0) SDL_GL_GetDrawableSize(window_, &devW, &devH);
  stage_ = std::make_unique<Stage>(devW, devH);
  layoutViewport();
  Motion& motion = stage_->motion();
  motion.setAlwaysTick(true);

  const bool scripted = !opt_.script.empty() || !opt_.screenshot.empty();
  sound_ = std::make_unique<AlSound>(motion, paths_.sounds, opt_.silent || opt_.offscreen);
  if (scripted) {
    // A scripted run plays on a fresh profile of its own and leaves the player's untouched.
    store_ = std::make_unique<MemoryStore>();
  } else {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder(), ec);
    store_ = std::make_unique<SqliteStore>(dataFolder() + "/profile.db");
  }
  http_ = std::make_unique<CurlHttp>();
  std::uint64_t seed = opt_.seeded ? opt_.seed : (scripted ? 1 : std::random_device{}());
  random_ = std::make_unique<SeededRandom>(seed);
  clock_ = std::make_unique<DesktopClock>(motion);
  if (scripted) clock_->pin(DateTime::fromCivil(2026, 1, 1, 12, 0, 0));
  dialogs_ = std::make_unique<SdlDialogs>(!opt_.offscreen);
  notifications_ = std::make_unique<DesktopNotifications>(*clock_, !opt_.offscreen);
  ads_ = std::make_unique<TestAds>(*stage_);

  if (!opt_.script.empty()) {
    std::ifstream in(opt_.script);
    if (!in) {
      std::cerr << "velmora: cannot read " << opt_.script << "\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) script_.push_back(line);
  }
  if (script_.empty()) startGame();

  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const Micros v0 = motion.now();
  constexpr Micros kFrame = 1000000 / 60;
  while (!quit_ && !lifecycle_.exitRequested) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (!stepScript()) break;
    if (scriptLine_ >= script_.size()) {
      if (!app_) startGame();
      if (!opt_.screenshot.empty() && !screenshotDue_) {
        screenshotDue_ = true;
        screenshotAt_ = std::max(motion.now(), waitUntil_) + msToMicros(opt_.afterMs);
      }
      if ((opt_.offscreen || opt_.fast) && opt_.screenshot.empty() && motion.now() >= waitUntil_) break;
    }
    if (screenshotDue_ && motion.now() >= screenshotAt_) {
      if (!saveScreenshot(opt_.screenshot)) exitCode_ = 1;
      break;
    }
    if (opt_.offscreen || opt_.fast) {
      // Off-screen and fast runs go as fast as they can, a frame of virtual time at a time.
      Micros next = motion.now() + kFrame;
      if (waitUntil_ > motion.now()) next = std::min(next, waitUntil_);
      if (screenshotDue_) next = std::min(next, screenshotAt_);
      motion.advanceTo(next);
    } else {
      auto real = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
      motion.advanceTo(std::max(motion.now(), v0 + static_cast<Micros>(real)));
    }
    sound_->pump();
    notifications_->pump();
    dialogs_->pump(window_);
    if (!opt_.offscreen) drawToWindow();
  }
  if (opt_.fast) {
    // A fast run is a measurement: where the memory went.
    const auto& tm = renderer_->textureMemory();
    std::printf("memory: peak %.1f MB; %.1f MB before the first machine; libraries %.1f MB now; textures %.1f MB "
                "at most (%d uploads, %d let go)\n",
                statusKb("VmHWM") / 1024.0, peakBeforeMachineKb_ / 1024.0, statusKb("RssFile") / 1024.0,
                tm.peakBytes / 1048576.0, tm.uploads, tm.released);
    std::fflush(stdout);
  }
  // The game goes first: its screens hold channels and handlers of the services below.
  stage_->motion().clear();
  while (!stage_->root()->children().empty()) stage_->root()->removeChild(stage_->root()->children().back());
  app_.reset();
  renderer_.reset();
  target_.reset();
  SDL_GL_DeleteContext(gl_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
  return exitCode_;
}

}  // namespace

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
    } else if (a == "--no-ads") {
      o.ads = false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--after") {
      if (!value(v)) return false;
      try {
        o.afterMs = headless::script::timeMs(v, "--after");
      } catch (const std::exception& e) {
        error = e.what();
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v)) return false;
      try {
        o.seed = headless::script::seedValue(v);
        o.seeded = true;
      } catch (const std::exception& e) {
        error = e.what();
        return false;
      }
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

int run(const Options& options, const Paths& paths, const headless::AppFactory& factory,
        const ClipMaker& makeClip) {
  std::signal(SIGCHLD, SIG_IGN);
  Runner r(options, paths, factory, makeClip);
  return r.run();
}

}  // namespace vm::desktop
