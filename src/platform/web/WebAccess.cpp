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
  std::vector<access::Control> all = focus.controls();
  for (access::Control& t : access::readouts(stage)) all.push_back(std::move(t));
  access::readingOrder(all);
  nlohmann::json controls = nlohmann::json::array();
  for (const access::Control& c : all) {
    const Rect r = toCss(c.tap);
    nlohmann::json j{{"id", c.id},
                     {"name", c.name},
                     {"role", access::roleName(c.role)},
                     {"enabled", c.enabled},
                     {"box", {round(r.x), round(r.y), round(r.w), round(r.h)}}};
    if (c.on) j["on"] = *c.on;
    controls.push_back(std::move(j));
  }
  const access::Control* f = focus.focused();
  return nlohmann::json{{"focus", f ? f->id : ""}, {"controls", controls}}.dump();
}

}  // namespace vm::web
