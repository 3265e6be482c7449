/*
 * Turns layout JSON into display objects in two stages. Loading parses each text and files its
 * clip definitions by name as raw JSON, checking only the outer shape and that a name is new.
 * Making an instance then walks one definition recursively, following "use" references through the
 * same map, and only there are the kinds, frames, colours and labels examined. Instances are built
 * afresh on each call, and making them leaves the definitions unchanged, so loading has to come
 * before the first request for a clip.
 */
#include "platform/art/ArtLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vm {

using nlohmann::json;

// The map sits behind a pointer because the header only forward-declares json; these members are
// defined here, where the type is complete. Moving a library away leaves its pointer null, so the
// source must be assigned a new library before any other method is called on it.
ArtLibrary::ArtLibrary() : defs_(std::make_unique<std::map<std::string, json>>()) {}
ArtLibrary::~ArtLibrary() = default;
ArtLibrary::ArtLibrary(ArtLibrary&&) noexcept = default;
ArtLibrary& ArtLibrary::operator=(ArtLibrary&&) noexcept = default;

ArtLibrary ArtLibrary::loadFolder(const std::string& folder) {
  ArtLibrary lib;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".json") files.push_back(e.path());
  // Directory order is unspecified; sorting makes the load order, and so the file blamed for a
  // duplicate name, the same on each run.
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("no layout files in " + folder);
  for (const auto& f : files) lib.loadFile(f.string());
  return lib;
}

void ArtLibrary::loadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  loadText(ss.str(), path);
}

void ArtLibrary::loadText(const std::string& text, const std::string& origin) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const std::exception& e) {
    throw std::runtime_error(origin + ": " + e.what());
  }
  if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_object())
    throw std::runtime_error(origin + ": a layout file holds {\"clips\": {...}}");
  for (auto& [name, def] : doc["clips"].items()) {
    // Keys are already unique within one parsed object, so this catches a name that came from an
    // earlier load. Clips added before the throw stay in the map.
    if (defs_->count(name)) throw std::runtime_error(origin + ": clip " + name + " is defined twice");
    (*defs_)[name] = def;
  }
}

bool ArtLibrary::has(const std::string& name) const { return defs_->count(name) > 0; }

std::vector<std::string> ArtLibrary::clipNames() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : *defs_) out.push_back(k);
  return out;
}

namespace {

// Accepts an unsigned number as it stands or a "#rrggbb" string: "#ff8000" becomes 0xff8000, or
// 16744448.
std::uint32_t parseColor(const json& v, const std::string& where) {
  if (v.is_number_unsigned()) return v.get<std::uint32_t>();
  std::string s = v.get<std::string>();
  if (s.size() != 7 || s[0] != '#') throw std::runtime_error(where + ": colour " + s + " is not #rrggbb");
  return static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
}

// Recurses through inline children but does not follow "use": the used definition has its own
// entry in the map, which pictures() visits anyway. Frames given as a plain count carry no names,
// hence the array check. The set drops repeats and sorts the result.
void collectPictures(const json& def, std::set<std::string>& out) {
  if (def.contains("picture") && def["picture"].is_string()) out.insert(def["picture"].get<std::string>());
  if (def.contains("frames") && def["frames"].is_array())
    for (const auto& f : def["frames"])
      if (f.contains("picture")) out.insert(f["picture"].get<std::string>());
  if (def.contains("children"))
    for (const auto& c : def["children"]) collectPictures(c, out);
}

}  // namespace

std::vector<std::string> ArtLibrary::pictures() const {
  std::set<std::string> out;
  for (const auto& [k, v] : *defs_) collectPictures(v, out);
  return {out.begin(), out.end()};
}

DisplayPtr ArtLibrary::makeOrEmpty(const std::string& name) const {
  // Only a missing top-level name gives the empty object; a clip that exists but fails to build
  // still throws.
  if (has(name)) return make(name);
  auto empty = std::make_shared<DisplayObject>();
  empty->className = name;
  return empty;
}

DisplayPtr ArtLibrary::make(const std::string& name) const {
  auto it = defs_->find(name);
  if (it == defs_->end()) throw std::runtime_error("the artwork library has no clip " + name);
  DisplayPtr obj;
  try {
    obj = build(it->second, name, 0);
  } catch (const json::exception& e) {
    // A value of the wrong JSON type somewhere in the definition.
    throw std::runtime_error(name + ": " + e.what());
  }
  // Set after the build because a definition that is itself a "use" comes back carrying the used
  // clip's name.
  obj->className = name;
  return obj;
}

DisplayPtr ArtLibrary::build(const json& def, const std::string& where, int depth) const {
  // Both nested children and "use" steps add one to the depth, so this also caps honest nesting:
  // the root is 0 and level 33 throws.
  if (depth > 32) throw std::runtime_error(where + ": clips use each other in a circle");
  DisplayPtr obj;
  // An entry with "use" takes its kind, frames, bounds and children from the used definition; of
  // its own keys, only the instance properties at the end are read.
  if (def.contains("use")) {
    std::string use = def["use"].get<std::string>();
    auto it = defs_->find(use);
    if (it == defs_->end()) throw std::runtime_error(where + ": uses unknown clip " + use);
    obj = build(it->second, where + "<" + use + ">", depth + 1);
    obj->className = use;
  } else {
    std::string kind = def.value("kind", std::string("clip"));
    if (kind == "clip" || kind == "sprite") {
      obj = std::make_shared<Clip>(kind == "clip" ? Kind::Clip : Kind::Sprite);
    } else if (kind == "button") {
      obj = std::make_shared<Button>();
    } else if (kind == "text") {
      auto t = std::make_shared<TextField>();
      t->text = def.value("text", std::string());
      t->font = def.value("font", std::string("sans"));
      t->size = def.value("size", 32.0);
      if (def.contains("color")) t->color = parseColor(def["color"], where);
      t->align = def.value("align", std::string("left"));
      t->bold = def.value("bold", false);
      obj = t;
    } else if (kind == "window") {
      auto w = std::make_shared<MaskedWindow>();
      if (def.contains("rect")) {
        const auto& r = def["rect"];
        w->rect = Rect{r.at(0).get<double>(), r.at(1).get<double>(), r.at(2).get<double>(), r.at(3).get<double>()};
      }
      if (def.contains("fill")) w->fill = parseColor(def["fill"], where);
      obj = w;
    } else {
      throw std::runtime_error(where + ": unknown kind " + kind);
    }
    if (auto clip = std::dynamic_pointer_cast<Clip>(obj)) {
      if (def.contains("frames")) {
        const auto& fr = def["frames"];
        clip->frames.clear();
        if (fr.is_number_integer()) {
          // A bare count makes that many blank frames, with a minimum of one: 0 still gives 1.
          clip->frames.resize(static_cast<std::size_t>(std::max(1, fr.get<int>())));
        } else {
          for (const auto& f : fr)
            clip->frames.push_back(Frame{f.value("label", std::string()), f.value("picture", std::string())});
        }
        if (clip->frames.empty()) throw std::runtime_error(where + ": a clip needs at least one frame");
      } else if (def.contains("picture")) {
        clip->frames = {Frame{"", def["picture"].get<std::string>()}};
      }
      if (def.contains("labels"))
        for (auto& [label, frame] : def["labels"].items()) {
          // Labels count frames from 1, so a label with the value 3 lands on index 2, replacing
          // any label that frame already had.
          int n = frame.get<int>();
          if (n < 1 || n > clip->totalFrames())
            throw std::runtime_error(where + ": label " + label + " is off the frames");
          clip->frames[static_cast<std::size_t>(n - 1)].label = label;
        }
    }
    if (def.contains("bounds")) {
      const auto& b = def["bounds"];
      obj->bounds = Rect{b.at(0).get<double>(), b.at(1).get<double>(), b.at(2).get<double>(), b.at(3).get<double>()};
    } else {
      obj->bounds = Rect{0, 0, def.value("width", 0.0), def.value("height", 0.0)};
    }
    if (auto w = std::dynamic_pointer_cast<MaskedWindow>(obj)) w->period = def.value("period", 0.0);
    // Outside windows, a period replaces the height just set, so this must follow the bounds:
    // height 300 with period 120 ends as 120.
    if (def.contains("period") && obj->kind() != Kind::Window) obj->bounds.h = def["period"].get<double>();
    if (def.contains("children"))
      for (const auto& c : def["children"]) {
        std::string cname = c.value("name", std::string());
        obj->addChild(build(c, where + "/" + cname, depth + 1));
      }
  }
  // Instance properties: the child entry's own values override those of a used definition.
  if (def.contains("name")) obj->name = def["name"].get<std::string>();
  // Each default is the object's current value, so an absent key keeps what the used definition
  // set, and a present one replaces it rather than adding: x 10 in the definition and 40 in the
  // entry gives 40.
  obj->x = def.value("x", obj->x);
  obj->y = def.value("y", obj->y);
  obj->scaleX = def.value("scaleX", obj->scaleX);
  obj->scaleY = def.value("scaleY", obj->scaleY);
  obj->rotation = def.value("rotation", obj->rotation);
  obj->alpha = def.value("alpha", obj->alpha);
  obj->visible = def.value("visible", obj->visible);
  obj->mouseEnabled = def.value("mouseEnabled", obj->mouseEnabled);
  if (def.contains("tint")) {
    obj->tintColor = parseColor(def["tint"], where);
    // A tint without an amount applies in full, even over a weaker tint from the used definition;
    // an amount without a tint is not read.
    obj->tintAmount = def.value("tintAmount", 1.0);
  }
  return obj;
}

}  // namespace vm
