/*
 * Carries out the game's platform services by passing each request to JavaScript functions and
 * keeping on the C++ side the state the game relies on. Profile values live in a map that is
 * filled once at construction and reaches the browser only on flush. Sound ends are timed by the
 * stage's motion clock, so they do not wait for the browser. The web view resends its rectangles
 * only when they change, and a picture is requested once, then polled until its pixels are there.
 * Permission requests wait until both a wish and a tap are present.
 */
#include "platform/web/WebServices.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/Guard.h"

// The browser side, in library_velmora.js.
extern "C" {
// Returns 1 when the item exists and a negative number when storage cannot be reached. On 1, out
// receives a heap string that the caller must release with free.
int vm_web_storage_get(const char* key, char** out);
int vm_web_storage_set(const char* key, const char* value);
double vm_web_local_ms();
void vm_web_random_bytes(unsigned char* p, int n);
int vm_web_sound_play(const char* name);
void vm_web_sound_stop(int id);
void vm_web_sound_volume(double v);
double vm_web_sound_length(const char* name);
void vm_web_picture_request(const char* name);
// Non-zero once the picture's pixels can be copied; the caller then sizes the buffer from width
// and height before asking for them.
int vm_web_picture_size(const char* name, int* width, int* height);
void vm_web_picture_pixels(const char* name, std::uint8_t* rgba);
void vm_web_http_post(const char* url, const char* body);
void vm_web_open_url(const char* url);
void vm_web_webview_open(const char* url);
// n counts rectangles, not floats: each takes four floats, x, y, width and height, and the first
// is the frame itself.
void vm_web_webview_place(const float* rects, int n);
void vm_web_webview_close();
void vm_web_dialog_show(const char* title, const char* message, const char* buttons);
void vm_web_dialog_close();
void vm_web_notify_permission();
void vm_web_notify_show(const char* title, const char* message);
void vm_web_keep_awake(int on);
void vm_web_exit();
}

namespace vm::web {

// [SECTIONS]
//   Profile store (localStorage)
//   Sound (Web Audio, end notices on the stage clock)
//   Lifecycle, web view, HTTP, links
//   Dialogs and notifications
//   Clock, secrets, pictures

// ---- Profile store --------------------------------------------------------------------------

int storageGet(const std::string& item, std::string& out) {
  // The text is copied into out before the browser's buffer is freed. When the item is absent or
  // storage fails, out keeps its old value, so callers must test the result first.
  char* p = nullptr;
  int found = vm_web_storage_get(item.c_str(), &p);
  if (found == 1) {
    out = p;
    std::free(p);
  }
  return found;
}

bool storageSet(const std::string& item, const std::string& value) {
  return vm_web_storage_set(item.c_str(), value.c_str()) == 1;
}

// The JSON type carries the value's type: an integer 5000 is written as 5000 and a double as
// 5000.0, so decode gives each back as it was. An unset value matches no branch and is left out.
std::string LocalStore::encode(const std::map<std::string, StoreValue>& values) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [key, v] : values) {
    if (const auto* d = std::get_if<double>(&v))
      j[key] = *d;
    else if (const auto* i = std::get_if<std::int64_t>(&v))
      j[key] = *i;
    else if (const auto* b = std::get_if<bool>(&v))
      j[key] = *b;
    else if (const auto* s = std::get_if<std::string>(&v))
      j[key] = *s;
    else if (const auto* t = std::get_if<DateTime>(&v))
      j[key] = {{"dateTime", t->iso()}};
  }
  return j.dump();
}

bool LocalStore::decode(const std::string& text, std::map<std::string, StoreValue>& out) {
  // With exceptions turned off, malformed text gives a discarded value instead of a throw. Both
  // this and valid JSON that is not an object return false before out is touched.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  for (const auto& [key, v] : j.items()) {
    // The parser marks non-negative integers as unsigned, so those are checked against the signed
    // maximum before conversion. 9223372036854775807 stays an integer; 9223372036854775808 falls
    // through to the next branch and becomes a double.
    if (v.is_number_integer() &&
        (!v.is_number_unsigned() ||
         v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
      out[key] = v.get<std::int64_t>();
    else if (v.is_number() && std::isfinite(v.get<double>()))
      out[key] = v.get<double>();
    else if (v.is_boolean())
      out[key] = v.get<bool>();
    else if (v.is_string())
      out[key] = v.get<std::string>();
    else if (v.is_object() && v.size() == 1 && v.contains("dateTime") && v["dateTime"].is_string()) {
      // A date-time that does not parse is skipped on its own; the rest of the profile still
      // loads.
      if (auto t = DateTime::parseIso(v["dateTime"].get<std::string>())) out[key] = *t;
    }
  }
  return true;
}

LocalStore::LocalStore(std::string item, std::set<std::string> beside, const WallClock& clock)
    : item_(std::move(item)), beside_(std::move(beside)) {
  std::string text;
  int found = storageGet(item_, text);
  // Unreachable storage ends loading here, before the separate items are tried. The read-only flag
  // also makes every later flush return at once.
  if (found < 0) {
    readOnly_ = true;
    return;
  }
  if (found == 1 && !decode(text, values_)) {
    values_.clear();
    // Kept aside under the moment it was found, so that it can be looked at and nothing is lost.
    DateTime now = clock.now();
    std::string iso = now.iso();  // 2026-12-23T10:15:42
    // Cuts the digits out of the ISO text by position: 2026-12-23T10:15:42 becomes
    // 20261223-101542.
    std::string stamp = iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + "-" + iso.substr(11, 2) +
                        iso.substr(14, 2) + iso.substr(17, 2);
    std::string aside = item_ + ".damaged-" + stamp;
    // The order matters: the unreadable text must be stored under its new name before the item is
    // overwritten with an empty object. If either write fails, the store turns read-only, so no
    // later flush can replace what is there.
    if (storageSet(aside, text) && storageSet(item_, encode({}))) {
      movedAside_ = aside;
    } else {
      readOnly_ = true;
    }
  }
  // Loaded after the profile, so a separate item wins over a profile entry with the same key.
  for (const auto& key : beside_) {
    std::string v;
    if (storageGet(item_ + "." + key, v) == 1) values_[key] = v;
  }
}

std::vector<std::string> LocalStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

StoreValue LocalStore::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? StoreValue{} : it->second;
}

// Changes memory only; nothing is stored until flush. Setting the unset value removes the key, and
// a separately stored key is marked for writing in either case.
void LocalStore::set(const std::string& key, const StoreValue& v) {
  if (beside_.count(key)) dirtyBeside_.insert(key);
  if (std::holds_alternative<std::monostate>(v))
    values_.erase(key);
  else
    values_[key] = v;
}

void LocalStore::flush() {
  if (readOnly_) return;
  // Separately stored keys are filtered out here, which keeps them from also ending up inside the
  // profile item.
  std::map<std::string, StoreValue> profile;
  for (const auto& [key, v] : values_)
    if (!beside_.count(key)) profile[key] = v;
  bool ok = storageSet(item_, encode(profile));
  for (const auto& key : dirtyBeside_) {
    const auto* s = std::get_if<std::string>(&values_[key]);
    // The first failed write stops the ones after it, because ok is tested before each call.
    ok = ok && storageSet(item_ + "." + key, s ? *s : "");
  }
  dirtyBeside_.clear();
  if (!ok) readOnly_ = true;  // a full quota: play goes on from memory
}

// ---- Sound ----------------------------------------------------------------------------------

class WebSound::Channel : public SoundChannel {
 public:
  int id = 0;
  bool done = false;
  MotionHandle endTimer;
  // Ends the sound without calling onEnd. Setting done first makes a second stop harmless and
  // silences an end timer that still fires; an id of 0 means the browser has nothing to stop.
  void stop() override {
    if (done) return;
    done = true;
    endTimer.cancel();
    if (id) vm_web_sound_stop(id);
  }
};

std::optional<double> WebSound::length(const std::string& asset) {
  // A negative length marks a missing asset; zero still counts as a real length.
  const double ms = vm_web_sound_length(asset.c_str());
  return ms < 0 ? std::nullopt : std::optional<double>(ms);
}

ChannelPtr WebSound::play(const std::string& asset) {
  auto ch = std::make_shared<Channel>();
  double ms = vm_web_sound_length(asset.c_str());
  if (ms < 0) {
    // An asset we lack plays nothing and never ends, as on the desktop.
    ch->done = true;
    return ch;
  }
  // Nothing sounds before the player's first touch; the game's timing does not depend on it.
  ch->id = vm_web_sound_play(asset.c_str());
  // The timer holds the channel weakly, so a pending end does not keep it alive. If the game has
  // dropped its pointer by then, no end notice is given.
  std::weak_ptr<Channel> weak = ch;
  ch->endTimer = motion_.after(ms, [weak] {
    auto c = weak.lock();
    if (!c || c->done) return;
    // Set before the callback, so a stop() called from inside onEnd returns at once.
    c->done = true;
    if (c->onEnd) c->onEnd();
  });
  return ch;
}

void WebSound::setVolume(double v) {
  volume_ = v;
  vm_web_sound_volume(v);
}

// ---- Lifecycle, web view, HTTP, links -------------------------------------------------------

void WebLifecycle::keepAwake(bool on) { vm_web_keep_awake(on ? 1 : 0); }
void WebLifecycle::exit() { vm_web_exit(); }

void WebFrame::open(const std::string& url, int x, int y, int w, int h) {
  open_ = true;
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
  // Forgetting the last rectangles makes the next place() send them even if the new page lies
  // exactly where the old one did.
  placed_.clear();
  vm_web_webview_open(url.c_str());
}

void WebFrame::dispose() {
  if (!open_) return;
  open_ = false;
  vm_web_webview_close();
}

namespace {
// The buttons a tap would reach: each one the stage's own hit test finds at its middle, so that a
// button under a pop-up's backdrop makes no hole (a tap there belongs to the backdrop).
void collectButtons(const Stage& stage, const DisplayPtr& node, std::vector<std::array<double, 4>>& out) {
  // A hidden node hides its whole subtree, so its children are not visited either.
  if (!node->visible) return;
  if (node->kind() == Kind::Button && node->mouseEnabled) {
    Affine m = stage.globalTransform(*node);
    double xs[2] = {node->bounds.x, node->bounds.x + node->bounds.w},
           ys[2] = {node->bounds.y, node->bounds.y + node->bounds.h};
    // The box around all four transformed corners is used, since under a rotation two opposite
    // corners would not give its full extent. The extreme start values are replaced by the first
    // corner.
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (double bx : xs)
      for (double by : ys) {
        double px = 0, py = 0;
        m.apply(bx, by, px, py);
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
      }
    if (stage.hitTest((x0 + x1) / 2, (y0 + y1) / 2) == node) out.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  // Children are visited even when the node itself was a button or was rejected, as they may hold
  // buttons of their own.
  for (const auto& c : node->children()) collectButtons(stage, c, out);
}
}  // namespace

void WebFrame::place(int viewportX, int viewportY, double k) {
  if (!open_) return;
  // The frame's rectangle in the device's pixels, then in the canvas's.
  Affine c = stage_.canvasToDevice();
  // Mapping two opposite corners gives the frame's rectangle as long as the canvas transform does
  // not rotate or flip it.
  double dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
  c.apply(x_, y_, dx0, dy0);
  c.apply(x_ + w_, y_ + h_, dx1, dy1);
  // The viewport offset shifts positions but not sizes. With an offset of 10 and k = 0.5, a left
  // edge at 100 lands at 60 and a width of 400 becomes 200.
  std::vector<float> rects = {static_cast<float>(viewportX + dx0 * k), static_cast<float>(viewportY + dy0 * k),
                              static_cast<float>((dx1 - dx0) * k), static_cast<float>((dy1 - dy0) * k)};
  // Buttons smaller than the frame that overlap it are the game's controls over the page.
  std::vector<std::array<double, 4>> buttons;
  collectButtons(stage_, stage_.root(), buttons);
  const double area = (dx1 - dx0) * (dy1 - dy0);
  for (const auto& b : buttons) {
    bool overlaps = b[0] < dx1 && b[0] + b[2] > dx0 && b[1] < dy1 && b[1] + b[3] > dy0;
    // Strict comparisons mean that buttons merely touching the edge do not overlap. For an 800 by
    // 600 frame the area limit is 240000: a 200 by 80 button (16000) gets a hole, a 600 by 400 one
    // does not.
    if (!overlaps || b[2] * b[3] >= area * 0.5) continue;
    rects.insert(rects.end(), {static_cast<float>(viewportX + b[0] * k), static_cast<float>(viewportY + b[1] * k),
                               static_cast<float>(b[2] * k), static_cast<float>(b[3] * k)});
  }
  // Runs each frame, so unchanged rectangles stop here and the page is not laid out again for
  // nothing.
  if (rects == placed_) return;
  placed_ = rects;
  // The frame plus two buttons makes 12 floats, passed as 3 rectangles.
  vm_web_webview_place(rects.data(), static_cast<int>(rects.size() / 4));
}

// Nothing comes back from the post, so the caller is not told whether it arrived.
void FetchHttp::post(const std::string& url, const std::string& formBody) {
  vm_web_http_post(url.c_str(), formBody.c_str());
}

void WindowUrls::open(const std::string& url) { vm_web_open_url(url.c_str()); }

// ---- Dialogs and notifications --------------------------------------------------------------

void PageDialogs::present(const Dialog& d) {
  std::string labels;
  // Labels travel as one newline-separated string in button order; the index the page reports back
  // counts in that same order.
  for (const auto& b : d.buttons) labels += (labels.empty() ? "" : "\n") + b;
  vm_web_dialog_show(d.title.c_str(), d.message.c_str(), labels.c_str());
}

void PageDialogs::withdraw(const Dialog&, bool) { vm_web_dialog_close(); }

void PageDialogs::answerIndex(int index) {
  // The index comes from the page, so an answer that arrives with no dialog shown, or with an
  // index outside the button list, is ignored.
  const Dialog* d = shown();
  if (!d || index < 0 || index >= static_cast<int>(d->buttons.size())) return;
  // Copied rather than referenced, so the label stays valid even if answering removes the dialog
  // that d points to.
  const std::string label = d->buttons[static_cast<std::size_t>(index)];
  answer(label);
}

void PageNotifications::requestPermission() {
  // The wish is remembered and not cleared afterwards, so scheduling a reminder in a later tap
  // asks again.
  wanted_ = true;
  askInTap();
}

void PageNotifications::askInTap() {
  if (wanted_ && inTap_) vm_web_notify_permission();
}

void PageNotifications::schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                                 const std::string& message) {
  // The reminder is registered first and does not depend on the permission being granted.
  TimedNotifications::schedule(id, first, repeat, title, message);
  askInTap();
}

void PageNotifications::show(const std::string& title, const std::string& message) {
  vm_web_notify_show(title.c_str(), message.c_str());
}

// ---- Clock, secrets, pictures ---------------------------------------------------------------

DateTime pageTime() { return DateTime{static_cast<std::int64_t>(std::floor(vm_web_local_ms()))}; }

std::string CryptoSecrets::randomHex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  // Zero bytes give an empty string without calling the browser.
  if (bytes) vm_web_random_bytes(raw.data(), static_cast<int>(bytes));
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    // High half first, two digits per byte: 0x3f gives "3f", and 16 bytes give 32 characters.
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

bool FetchedPictures::load(const std::string& name, render::Image& out) {
  int w = 0, h = 0;
  if (vm_web_picture_size(name.c_str(), &w, &h)) {
    out.width = w;
    out.height = h;
    // Four bytes per pixel, so 640 by 480 needs 1228800 bytes. The cast makes the whole product
    // size_t, and the buffer must have this size before the page writes into it.
    out.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    vm_web_picture_pixels(name.c_str(), out.rgba.data());
    return true;
  }
  // insert reports whether the name is new, so repeated calls while the picture is on its way send
  // one request. A false result means to try again later.
  if (asked_.insert(name).second) vm_web_picture_request(name.c_str());
  return false;
}

}  // namespace vm::web

// For the page's tests: the pixels the game's picture source gives for a picture, as the renderer
// receives them (null until the page has it; asking fetches it); `size` gets the width and height.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* vm_web_picture_probe(const char* name, int* size) {
  // Static so that the returned pointer outlives the call; the next call replaces the image and
  // ends the pointer's validity.
  static vm::render::Image image;
  vm::web::FetchedPictures source;
  image = {};
  if (!source.load(name, image)) return nullptr;
  size[0] = image.width;
  size[1] = image.height;
  return image.rgba.data();
}
