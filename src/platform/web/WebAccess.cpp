/*
 * Turns the game's focus state into the JSON the page's layer takes, and passes announcements and
 * the reduced-motion question to the page's own functions. An update first packs what the layer
 * would say into a binary key, and builds JSON only when that key differs from the last one kept.
 * Key and JSON are filled separately from the same lists, so a field added to the JSON must go
 * into the key too, or a change to it alone goes unsent.
 */
#include "platform/web/WebAccess.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

extern "C" void vm_web_announce(const char* text);
extern "C" int vm_web_reduces_motion();

namespace vm::web {

void PageAnnouncer::announce(const std::string& text) { vm_web_announce(text.c_str()); }

bool pageReducesMotion() { return vm_web_reduces_motion() != 0; }

namespace {

// To hundredths: 10.001 and 10.004 both become 10, so such jitter sends no new layer.
double rounded(double v) { return std::round(v * 100) / 100; }

// What the layer says, field by field without a separator that could be mistaken for a field:
// two layers say the same when their keys are equal.
struct Key {
  std::string& out;
  // The length goes first, so "ab", "c" and "a", "bc" give different keys.
  void text(const std::string& s) {
    number(static_cast<double>(s.size()));
    out += s;
  }
  void number(double v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.append(b, sizeof v);
  }
  void box(const Rect& css) {
    for (double v : {css.x, css.y, css.w, css.h}) number(rounded(v));
  }
};

}  // namespace

std::optional<std::string> AccessLayer::update(const access::Focus& focus,
                                               const std::function<Rect(const Rect&)>& toCss) {
  // The tables' rows are read through their tables below; the browser's own table navigation
  // steps through them.
  shown_.clear();
  // These pointers lead into the focus's own lists, so shown_ is refilled on every call.
  for (const access::Control& c : focus.controls())
    if (c.role != access::Role::Row) shown_.push_back(&c);
  for (const access::Control& c : focus.readouts()) shown_.push_back(&c);
  access::readingOrder(shown_);
  const access::Control* f = focus.focused();
  // A focused row counts as no focus, as rows are left out of the controls.
  const std::string& focusId = f && f->role != access::Role::Row ? f->id : std::string();

  // Most frames change nothing the layer says: those build no JSON.
  next_.clear();
  Key key{next_};
  key.text(focusId);
  for (const access::Control* c : shown_) {
    key.text(c->id);
    key.text(c->name);
    key.number(static_cast<double>(c->role));
    key.number(c->enabled);
    // -1 means no on state at all, which keeps it apart from off (0).
    key.number(c->on ? *c->on : -1);
    key.box(toCss(c->tap));
  }
  for (const access::Table& t : focus.tables()) {
    key.text(t.id);
    key.text(t.name);
    key.number(static_cast<double>(t.columns.size()));
    for (const std::string& c : t.columns) key.text(c);
    key.box(toCss(t.drawn));
    key.number(static_cast<double>(t.rows.size()));
    for (const access::Control& r : t.rows) {
      key.text(r.id);
      key.number(static_cast<double>(r.cells.size()));
      for (const std::string& c : r.cells) key.text(c);
      key.box(toCss(r.drawn));
    }
  }
  if (sent_ && next_ == key_) return std::nullopt;
  sent_ = true;
  // Swapping keeps both strings' buffers for reuse; the old key is cleared by the next update.
  key_.swap(next_);

  auto box = [&](const Rect& device) {
    const Rect r = toCss(device);
    // Four numbers in braces make a JSON array: [x, y, w, h].
    return nlohmann::json{rounded(r.x), rounded(r.y), rounded(r.w), rounded(r.h)};
  };
  nlohmann::json controls = nlohmann::json::array();
  for (const access::Control* c : shown_) {
    nlohmann::json j{{"id", c->id},
                     {"name", c->name},
                     {"role", access::roleName(c->role)},
                     {"enabled", c->enabled},
                     {"box", box(c->tap)}};
    if (c->on) j["on"] = *c->on;
    controls.push_back(std::move(j));
  }
  nlohmann::json tables = nlohmann::json::array();
  for (const access::Table& t : focus.tables()) {
    nlohmann::json rows = nlohmann::json::array();
    for (const access::Control& r : t.rows) rows.push_back({{"id", r.id}, {"cells", r.cells}, {"box", box(r.drawn)}});
    tables.push_back({{"id", t.id}, {"name", t.name}, {"columns", t.columns}, {"box", box(t.drawn)}, {"rows", rows}});
  }
  return nlohmann::json{{"focus", focusId}, {"controls", controls}, {"tables", tables}}.dump();
}

}  // namespace vm::web
