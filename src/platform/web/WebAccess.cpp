#include "platform/web/WebAccess.h"

#include <cmath>
#include <nlohmann/json.hpp>

extern "C" void vm_web_announce(const char* text);
extern "C" int vm_web_reduces_motion();

namespace vm::web {

void PageAnnouncer::announce(const std::string& text) { vm_web_announce(text.c_str()); }

bool pageReducesMotion() { return vm_web_reduces_motion() != 0; }

std::string accessLayer(const Stage& stage, const access::Focus& focus, const std::function<Rect(const Rect&)>& toCss) {
  auto round = [](double v) { return std::round(v * 100) / 100; };
  auto box = [&](const Rect& device) {
    const Rect r = toCss(device);
    return nlohmann::json{round(r.x), round(r.y), round(r.w), round(r.h)};
  };
  // The tables' rows are read through their tables below; the browser's own table navigation
  // steps through them.
  std::vector<access::Control> all;
  for (const access::Control& c : focus.controls())
    if (c.role != access::Role::Row) all.push_back(c);
  for (access::Control& t : access::readouts(stage)) all.push_back(std::move(t));
  access::readingOrder(all);
  nlohmann::json controls = nlohmann::json::array();
  for (const access::Control& c : all) {
    nlohmann::json j{{"id", c.id},
                     {"name", c.name},
                     {"role", access::roleName(c.role)},
                     {"enabled", c.enabled},
                     {"box", box(c.tap)}};
    if (c.on) j["on"] = *c.on;
    controls.push_back(std::move(j));
  }
  nlohmann::json tables = nlohmann::json::array();
  for (const access::Table& t : access::tables(stage)) {
    nlohmann::json rows = nlohmann::json::array();
    for (const access::Control& r : t.rows) rows.push_back({{"id", r.id}, {"cells", r.cells}, {"box", box(r.drawn)}});
    tables.push_back({{"id", t.id}, {"name", t.name}, {"columns", t.columns}, {"box", box(t.drawn)}, {"rows", rows}});
  }
  const access::Control* f = focus.focused();
  return nlohmann::json{
      {"focus", f && f->role != access::Role::Row ? f->id : ""}, {"controls", controls}, {"tables", tables}}
      .dump();
}

}  // namespace vm::web
