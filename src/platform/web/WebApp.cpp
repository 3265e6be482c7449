#include "platform/web/WebApp.h"

#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <emscripten/html5.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/Guard.h"
#include "platform/frontend/FrontEnd.h"
#include "platform/render/Renderer.h"
#include "platform/services/Stores.h"
#include "platform/web/WebAccess.h"
#include "platform/web/WebServices.h"

extern "C" {
void vm_web_setup();
void vm_web_fit_canvas(int* w, int* h);
double vm_web_canvas_scale();
int vm_web_script(char** text, char** name, int* steps);
void vm_web_script_done(int outcome, const char* output);
void vm_web_mark(const char* what);
int vm_web_recording();
void vm_web_access_sync(const char* json);
int vm_web_access_focused();
void vm_web_screen_up(const char* clip);
int vm_web_pictures_waiting();
void vm_web_tab_claim();
}

namespace vm::web {

// [SECTIONS]
//   Setting up: WebGL, the services, the page's callbacks
//   The canvas and input
//   Lifecycle and the context
//   What the page's tests read
//   Frames and scripts
//   The page's events (library_velmora.js)

namespace {

constexpr const char* kCanvas = "#canvas";
// Frames of virtual time a script plays for each frame the browser draws: fast enough that a long
// scenario takes seconds, and the same steps as one frame at a time. The page may ask for another
// pace (1: real time, for the frame figures).
constexpr int kScriptStepsPerFrame = 24;
// The longest the game waits for a screen's pictures before it goes on without them (a network
// that hangs): they then come in as they arrive.
constexpr double kLongestHoldMs = 10000;

// The page's canvas, its frames and input, and what the page does its own way as the device scripts
// play on (the rest is every front end's, platform/frontend).
class Runner : public frontend::FrontEnd {
 public:
  Runner(const Paths& p, const ArtLibrary& art, AppFactory f) : FrontEnd(art, std::move(f)), paths_(p) {}
  void begin();

  // Events from the page.
  void back() {
    if (stopped_) return;
    // A shown ad is a screen of its own, as on a phone: the back key closes it when it may be
    // closed and does nothing before; it never reaches the game behind the ad.
    if (ads_ && ads_->cardShown()) {
      guarded("back key on an ad", [this] { ads_->dismiss(); });
      return;
    }
    if (app_) guarded("back key", [this] { app_->key(Key::Back); });
  }
  void visible(bool on);
  void resized() { layout(); }
  // One tab at a time (library_tab.js): this tab is the live one now, so the game starts on the
  // profile as storage holds it; or another tab plays from now on, and this one stops for good,
  // having written what it holds when it was asked to hand over (flush).
  void goLive();
  void stop(bool flush);
  void pictureArrived() { pictures_.arrived(); }
  void dialogAnswered(int index) {
    if (!stopped_) dialogs_.answerIndex(index);
  }
  void contextLost();
  void contextRestored();
  // The page's accessible layer: its element of a control got the focus, or was clicked.
  void accessFocus(const std::string& id) {
    access::Focus* f = app_ && !stopped_ ? app_->focus() : nullptr;
    if (!f) return;
    if (id.empty())
      f->clear();
    else
      f->focusOn(id);
  }
  void accessActivate(const std::string& id);

  // script::Device. As on the desktop, a script plays in the page's frames; the page takes no
  // screenshots.
  std::string name() const override { return "the web page"; }
  bool plays(const script::Action& a) const override {
    return !script::isOneOf<script::Screenshot>(a) && FrontEnd::plays(a);
  }
  void setDisplay(int width, int height) override {
    displayW_ = width;
    displayH_ = height;
    layout();
  }
  Answer answerDialog(const std::string& label) override { return answerOn(dialogs_, label); }
  using FrontEnd::tap;  // a script's tap on a button, beside the page's own at a point below

  bool frame(double timeMs);
  // What the page's tests read: a field of the app, and where a part lies in CSS pixels.
  std::optional<std::string> field(const std::string& object, const std::string& name) const {
    return app_ ? app_->field(object, name) : std::nullopt;
  }
  bool part(const std::string& path, float out[4]) const;
  // The game's memory for the figures: bytes in use, the wasm memory's size, the stage's clock (ms),
  // pictures uploaded to the GPU so far.
  void heap(double out[4]) const;

 private:
  bool makeRenderer();
  void layout();
  void tap(double cssX, double cssY, bool down);
  void stepScript();
  void finishScript();
  void syncAccess();
  bool holdForPictures(double timeMs);
  void watchScreens(const DisplayObject& node);
  void startServices(const std::string& deviceId, bool scripted);

  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);

  Paths paths_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE gl_ = 0;
  bool contextLost_ = false;
  FetchedPictures pictures_;
  std::unique_ptr<render::Renderer> renderer_;

  std::unique_ptr<WebSound> sound_;
  std::unique_ptr<ProfileStore> store_;
  WebLifecycle lifecycle_;
  std::unique_ptr<WebFrame> webView_;
  FetchHttp http_;
  WindowUrls urls_;
  PageDialogs dialogs_;
  std::unique_ptr<PageNotifications> notifications_;
  CryptoSecrets secrets_;
  PageAnnouncer announcer_;

  bool active_ = true;
  bool stopped_ = false;  // another tab plays: no frames, input or writes from here on
  int canvasW_ = 0, canvasH_ = 0;
  int vx_ = 0, vw_ = 0, vh_ = 0;     // the stage's picture in the canvas: left edge, size; top-anchored
  int displayW_ = 0, displayH_ = 0;  // a script's device size; 0: the canvas's

  std::ostringstream scriptOut_;
  bool scriptReported_ = false;
  int scriptSteps_ = kScriptStepsPerFrame;
  double t0_ = -1;
  Micros v0_ = 0;
  bool markedPicture_ = false;
  AccessLayer accessLayer_;
  // Screens (clips of the artwork) seen on the stage, whose pictures the page fetches; those not
  // yet drawn. While the pictures of a screen just put up are on their way the game is held: its
  // clock stands, taps and keys wait in turn, and the page keeps the last frame drawn.
  std::set<std::string> screensUp_;
  std::vector<std::string> notShownYet_;
  // What joined the stage since it was last looked at: only there can a screen not seen yet be.
  std::vector<std::weak_ptr<DisplayObject>> joined_;
  bool holding_ = false;
  std::deque<std::function<void()>> heldInput_;
  double holdSince_ = -1;
};

Runner* runner = nullptr;

// ---- Setting up: WebGL, the services, the page's callbacks --------------------------------------

bool Runner::makeRenderer() {
  renderer_ =
      std::make_unique<render::Renderer>(pictures_, paths_.fonts + "/Lato-Bold.ttf", paths_.fonts + "/Lato-Black.ttf");
  try {
    renderer_->init();
  } catch (const std::exception& e) {
    emscripten_log(EM_LOG_ERROR, "velmora: %s", e.what());
    renderer_.reset();
    return false;
  }
  return true;
}

void Runner::begin() {
  vm_web_setup();
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = EM_FALSE;
  attrs.antialias = EM_FALSE;
  attrs.depth = EM_FALSE;
  attrs.stencil = EM_FALSE;
  attrs.majorVersion = 1;
  gl_ = emscripten_webgl_create_context(kCanvas, &attrs);
  if (gl_ <= 0) {
    emscripten_log(EM_LOG_ERROR, "velmora: this browser offers no WebGL");
    return;
  }
  emscripten_webgl_make_context_current(gl_);
  vm_web_fit_canvas(&canvasW_, &canvasH_);
  makeStage(std::max(1, canvasW_), std::max(1, canvasH_), pageTime);
  joined_.push_back(stage_->root());
  stage_->onJoin([this](DisplayObject& o) { joined_.push_back(o.shared_from_this()); });
  layout();
  if (!makeRenderer()) return;
  sound_ = std::make_unique<WebSound>(stage_->motion());
  notifications_ = std::make_unique<PageNotifications>(*clock_);
  webView_ = std::make_unique<WebFrame>(*stage_);

  char* text = nullptr;
  char* scriptName = nullptr;
  const bool scripted = vm_web_script(&text, &scriptName, &scriptSteps_) == 1;
  scriptSteps_ = std::clamp(scriptSteps_, 1, 1000);

  emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, onMouse);
  emscripten_set_mouseup_callback(kCanvas, this, EM_TRUE, onMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, onKey);
  emscripten_set_webglcontextlost_callback(
      kCanvas, this, EM_TRUE, +[](int, const void*, void*) -> EM_BOOL {
        runner->contextLost();
        return EM_TRUE;  // asks the browser to give the context back
      });
  emscripten_set_webglcontextrestored_callback(
      kCanvas, this, EM_TRUE, +[](int, const void*, void*) -> EM_BOOL {
        runner->contextRestored();
        return EM_TRUE;
      });
  emscripten_request_animation_frame_loop(
      +[](double t, void*) -> EM_BOOL { return runner->frame(t) ? EM_TRUE : EM_FALSE; }, nullptr);

  if (!scripted) {
    // The player's game starts once this tab is the live one (goLive).
    vm_web_tab_claim();
    return;
  }
  // A script plays on a fresh profile of its own, at a fixed moment, and leaves the player's alone.
  store_ = std::make_unique<MemoryStore>();
  clock_->pin(frontend::scriptedStart());
  seed(1);
  startServices("WEB-TEST-DEVICE", true);
  std::string source = text, label = scriptName;
  std::free(text);
  std::free(scriptName);
  if (!loadScript(source, label, scriptOut_)) {
    scriptReported_ = true;
    vm_web_script_done(static_cast<int>(script::Outcome::Broken), scriptOut_.str().c_str());
  }
}

void Runner::goLive() {
  if (store_ || stopped_) return;
  store_ = std::make_unique<LocalStore>("velmora.profile", std::set<std::string>{"deviceKey"}, *clock_);
  // The game's draws are seeded from the browser's entropy, once per start.
  seed(std::strtoull(secrets_.randomHex(8).c_str(), nullptr, 16));
  // The installation's device ID: random, made once, kept beside the profile.
  std::string deviceId;
  if (storageGet("velmora.deviceId", deviceId) != 1 || deviceId.size() < 16) {
    deviceId = secrets_.randomHex(16);
    storageSet("velmora.deviceId", deviceId);
  }
  startServices(deviceId, false);
  startGame();
}

void Runner::startServices(const std::string& deviceId, bool scripted) {
  useServices(Services{.sound = sound_.get(),
                       .store = store_.get(),
                       .lifecycle = &lifecycle_,
                       .webView = webView_.get(),
                       .http = &http_,
                       .urls = &urls_,
                       .secrets = &secrets_,
                       .dialogs = &dialogs_,
                       .notifications = notifications_.get(),
                       .announcer = &announcer_,
                       .systemReducesMotion = pageReducesMotion},
              WebSound::length);
  makeAds(deviceId);
  if (vm_web_recording()) startRecording(!scripted);
}

void Runner::stop(bool flush) {
  if (stopped_) return;
  if (flush && store_) guarded("hand-over", [this] { store_->flush(); });
  stopped_ = true;
  // Quiet, and no screen kept awake for a game that no longer plays.
  if (app_) guarded("deactivate", [this] { app_->deactivate(); });
  if (webView_) webView_->dispose();
}

// ---- The canvas and input -----------------------------------------------------------------------

void Runner::layout() {
  vm_web_fit_canvas(&canvasW_, &canvasH_);
  if (!stage_) return;
  if (displayW_ > 0) {
    // A script's device: shown whole in the canvas, top-anchored and centred.
    double s = std::min(static_cast<double>(canvasW_) / displayW_, static_cast<double>(canvasH_) / displayH_);
    vw_ = std::max(1, static_cast<int>(displayW_ * s));
    vh_ = std::max(1, static_cast<int>(displayH_ * s));
    stage_->setDeviceSize(displayW_, displayH_);
  } else {
    // The stage is the canvas in device pixels; a page wider than a tablet held upright (a desktop
    // browser) shows a portrait stage in its middle.
    vh_ = canvasH_;
    vw_ = std::min(canvasW_, static_cast<int>(std::lround(canvasH_ * 0.75)));
    stage_->setDeviceSize(vw_, vh_);
  }
  vx_ = (canvasW_ - vw_) / 2;
}

void Runner::tap(double cssX, double cssY, bool down) {
  if (stopped_) return;
  if (holding_) {
    heldInput_.push_back([this, cssX, cssY, down] { tap(cssX, cssY, down); });
    return;
  }
  if (!pointer_ || vw_ <= 0 || vh_ <= 0) return;
  const double k = vm_web_canvas_scale();  // canvas pixels per CSS pixel (the device pixel ratio)
  const double px = (cssX * k - vx_) * stage_->deviceWidth() / vw_;
  const double py = cssY * k * stage_->deviceHeight() / vh_;
  notifications_->tapping(true);
  guarded("tap", [&] {
    if (down)
      pointer_->press(px, py);
    else
      pointer_->release(px, py);
  });
  notifications_->tapping(false);
}

EM_BOOL Runner::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  auto* r = static_cast<Runner*>(self);
  if (r->stopped_) return EM_TRUE;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL)
      r->pointer_->cancel();
    else
      r->tap(t.targetX, t.targetY, type == EMSCRIPTEN_EVENT_TOUCHSTART);
    break;  // one finger taps
  }
  return EM_TRUE;  // no mouse events made up after the touch: one tap, not two
}

EM_BOOL Runner::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  if (e->button != 0) return EM_FALSE;
  static_cast<Runner*>(self)->tap(e->targetX, e->targetY, type == EMSCRIPTEN_EVENT_MOUSEDOWN);
  return EM_TRUE;
}

EM_BOOL Runner::onKey(int, const EmscriptenKeyboardEvent* e, void* self) {
  auto* r = static_cast<Runner*>(self);
  if (e->repeat || !r->app_ || r->stopped_) return EM_FALSE;
  const std::string key = e->key;
  std::function<void()> act;
  // Tab, Enter and Space on the accessible layer's elements are the browser's own (they move the
  // focus and click); Space with no control focused spins.
  if (key == " " && !vm_web_access_focused())
    act = [r] { guarded("space key", [r] { r->app_->key(Key::Space); }); };
  else if (key == "Escape" || key == "GoBack" || key == "BrowserBack")
    act = [r] { r->back(); };
  else if (key == "ContextMenu")
    act = [r] { guarded("menu key", [r] { r->app_->key(Key::Menu); }); };
  if (!act) return EM_FALSE;
  if (r->holding_)
    r->heldInput_.push_back(std::move(act));
  else
    act();
  return EM_TRUE;
}

void Runner::accessActivate(const std::string& id) {
  access::Focus* f = app_ && !stopped_ ? app_->focus() : nullptr;
  if (!f) return;
  if (holding_) {
    heldInput_.push_back([this, id] { accessActivate(id); });
    return;
  }
  f->refresh();
  for (const access::Control& c : f->controls())
    if (c.id == id && c.enabled) recordTap(c.button, std::nullopt);
  guarded("tap", [&] { f->activate(id); });
}

void Runner::syncAccess() {
  access::Focus* f = app_ ? app_->focus() : nullptr;
  if (!f || vw_ <= 0) return;
  f->refresh();
  const double k = vm_web_canvas_scale(), s = static_cast<double>(vw_) / stage_->deviceWidth();
  const std::optional<std::string> layer = accessLayer_.update(*f, [&](const Rect& r) {
    return Rect{(vx_ + r.x * s) / k, r.y * s / k, r.w * s / k, r.h * s / k};
  });
  if (layer) vm_web_access_sync(layer->c_str());
}

// ---- Lifecycle and the context ------------------------------------------------------------------

void Runner::visible(bool on) {
  if (on == active_ || stopped_) return;
  active_ = on;
  if (!app_) return;
  if (on)
    guarded("activate", [this] { app_->activate(); });
  else
    guarded("deactivate", [this] { app_->deactivate(); });
}

void Runner::contextLost() {
  // Every GL object went with the context; the renderer that held them goes too.
  contextLost_ = true;
  renderer_.reset();
}

void Runner::contextRestored() {
  contextLost_ = false;
  emscripten_webgl_make_context_current(gl_);
  makeRenderer();
  vm_web_mark("restored");
}

// ---- What the page's tests read -----------------------------------------------------------------

bool Runner::part(const std::string& path, float out[4]) const {
  if (!stage_ || !app_) return false;
  std::size_t slash = path.find('/');
  DisplayPtr o = script::topmostOfClass(stage_->root(), path.substr(0, slash));
  if (o && slash != std::string::npos) o = o->find(path.substr(slash + 1));
  if (!o) return false;
  Affine m = stage_->globalTransform(*o);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  m.apply(o->bounds.x, o->bounds.y, x0, y0);
  m.apply(o->bounds.x + o->bounds.w, o->bounds.y + o->bounds.h, x1, y1);
  const double k = vm_web_canvas_scale(), s = static_cast<double>(vw_) / stage_->deviceWidth();
  out[0] = static_cast<float>((vx_ + std::min(x0, x1) * s) / k);
  out[1] = static_cast<float>(std::min(y0, y1) * s / k);
  out[2] = static_cast<float>(std::fabs(x1 - x0) * s / k);
  out[3] = static_cast<float>(std::fabs(y1 - y0) * s / k);
  return true;
}

void Runner::heap(double out[4]) const {
  const struct mallinfo m = mallinfo();
  out[0] = static_cast<double>(m.uordblks);
  out[1] = static_cast<double>(emscripten_get_heap_size());
  out[2] = stage_ ? static_cast<double>(stage_->motion().now()) / 1000.0 : 0;
  out[3] = renderer_ ? renderer_->textureMemory().uploads : 0;
}

// ---- Frames and scripts -------------------------------------------------------------------------

void Runner::finishScript() {
  if (scriptReported_) return;
  scriptReported_ = true;
  vm_web_script_done(static_cast<int>(script_->outcome()), scriptOut_.str().c_str());
}

void Runner::stepScript() {
  Motion& motion = stage_->motion();
  for (int i = 0; i < scriptSteps_; ++i) {
    if (!playScript() || quit_) break;
    if (scriptDone() && !waiting()) break;
    motion.advanceTo(nextFrame());
    notifications_->pump();
  }
  if (quit_ || script_->done() || script_->outcome() == script::Outcome::Broken) finishScript();
}

void Runner::watchScreens(const DisplayObject& node) {
  if (!node.className.empty() && screensUp_.insert(node.className).second) {
    vm_web_screen_up(node.className.c_str());
    notShownYet_.push_back(node.className);
  }
  for (const auto& child : node.children()) watchScreens(*child);
}

bool Runner::holdForPictures(double timeMs) {
  std::vector<std::weak_ptr<DisplayObject>> joined;
  joined.swap(joined_);
  // A part that an added-to-stage handler adds joins inside a part that joined in the same frame:
  // the walk from the outer one finds it.
  std::vector<DisplayPtr> up;
  std::set<const DisplayObject*> listed;
  for (const auto& j : joined)
    if (DisplayPtr o = j.lock(); o && o->onStage() && listed.insert(o.get()).second) up.push_back(std::move(o));
  for (const DisplayPtr& o : up) {
    bool inside = false;
    for (const DisplayObject* p = o->parent(); p && !inside; p = p->parent()) inside = listed.count(p) > 0;
    if (!inside) watchScreens(*o);
  }
  // A script plays in the game's clock alone: it is never held.
  if (script_ || vm_web_pictures_waiting() == 0) {
    holdSince_ = -1;
    return false;
  }
  if (holdSince_ < 0) holdSince_ = timeMs;
  return timeMs - holdSince_ < kLongestHoldMs;
}

bool Runner::frame(double timeMs) {
  if (stopped_) return false;  // the last frame stays on the canvas, under the page's card
  int w = 0, h = 0;
  vm_web_fit_canvas(&w, &h);
  if (w != canvasW_ || h != canvasH_) layout();
  Motion& motion = stage_->motion();
  holding_ = holdForPictures(timeMs);
  // Taps and keys that came while the game was held reach it now, in turn; one that puts up a
  // screen holds the rest again.
  while (!holding_ && !heldInput_.empty()) {
    std::function<void()> input = std::move(heldInput_.front());
    heldInput_.pop_front();
    input();
    holding_ = holdForPictures(timeMs);
  }
  if (holding_) {
    // The clock goes on from here once the pictures are in.
    t0_ = timeMs;
    v0_ = motion.now();
    return true;
  }
  if (script_ && !scriptReported_) {
    stepScript();
  } else if (!script_) {
    // The stage's clock is the page's animation time; a page in the background gets no frames,
    // and its clock goes on from where it was when it comes back.
    if (t0_ < 0) {
      t0_ = timeMs;
      v0_ = motion.now();
    }
    Micros target = v0_ + static_cast<Micros>((timeMs - t0_) * 1000.0);
    if (target - motion.now() > 2000000) {
      // Back from a pause of seconds (a page in the background gets no frames): the game does not
      // replay the time it was away. Slow frames short of that (a busy phone) keep real time.
      v0_ += target - motion.now() - frontend::kFrame;
      target = motion.now() + frontend::kFrame;
    }
    motion.advanceTo(std::max(motion.now(), target));
    // Time the page spent in the background is time the stage skips but the wall clock does not:
    // the recording says where the clock stands when the two part.
    followSystemClock();
    notifications_->pump();
  }
  syncAccess();
  // A screen this frame put up waits for its pictures from the next frame on; this frame is not
  // shown.
  if (holdForPictures(timeMs)) return true;
  if (renderer_ && !contextLost_) {
    // The renderer clears the whole canvas, the bands beside a narrow game too.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer_->draw(*stage_, vx_, canvasH_ - vh_, vw_, vh_, 0x05020a);
    if (!markedPicture_ && renderer_->textureMemory().uploads > 0) {
      markedPicture_ = true;
      vm_web_mark("firstPicture");
    }
    for (const std::string& screen : notShownYet_) vm_web_mark(("shown " + screen).c_str());
    notShownYet_.clear();
  }
  if (webView_) webView_->place(vx_, 0, static_cast<double>(vw_) / stage_->deviceWidth());
  return true;
}

}  // namespace

void start(const Paths& paths, const ArtLibrary& art, AppFactory factory) {
  static Runner r(paths, art, std::move(factory));
  runner = &r;
  r.begin();
}

}  // namespace vm::web

// ---- The page's events (library_velmora.js) -----------------------------------------------------

// The page's events, from library_velmora.js.
extern "C" {
EMSCRIPTEN_KEEPALIVE void vm_web_on_back() {
  if (vm::web::runner) vm::web::runner->back();
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_visible(int on) {
  if (vm::web::runner) vm::web::runner->visible(on != 0);
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_live() {
  if (vm::web::runner) vm::web::runner->goLive();
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_stop(int flush) {
  if (vm::web::runner) vm::web::runner->stop(flush != 0);
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_resize() {
  if (vm::web::runner) vm::web::runner->resized();
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_picture() {
  if (vm::web::runner) vm::web::runner->pictureArrived();
}
EMSCRIPTEN_KEEPALIVE const char* vm_web_field(const char* object, const char* name) {
  static std::string value;
  if (!vm::web::runner) return nullptr;
  auto v = vm::web::runner->field(object, name);
  if (!v) return nullptr;
  value = *v;
  return value.c_str();
}
EMSCRIPTEN_KEEPALIVE int vm_web_part(const char* path, float* out) {
  return vm::web::runner && vm::web::runner->part(path, out) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void vm_web_heap(double* out) {
  if (vm::web::runner) vm::web::runner->heap(out);
}
EMSCRIPTEN_KEEPALIVE const char* vm_web_recording_text() {
  static std::string text;
  if (!vm::web::runner) return nullptr;
  auto t = vm::web::runner->recording();
  if (!t) return nullptr;
  text = *t;
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE void vm_web_access_focus(const char* id) {
  if (vm::web::runner) vm::web::runner->accessFocus(id);
}
EMSCRIPTEN_KEEPALIVE void vm_web_access_activate(const char* id) {
  if (vm::web::runner) vm::web::runner->accessActivate(id);
}
EMSCRIPTEN_KEEPALIVE void vm_web_on_dialog(int index) {
  if (vm::web::runner) vm::web::runner->dialogAnswered(index);
}
}
