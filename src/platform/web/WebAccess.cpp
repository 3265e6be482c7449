#include "platform/web/WebAccess.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vm::web {

std::string accessLayer(const access::Focus& focus, const std::function<Rect(const Rect&)>& toCss) {
  auto round = [](double v) { return std::round(v * 100) / 100; };
  nlohmann::json controls = nlohmann::json::array();
  for (const access::Control& c : focus.controls()) {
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
