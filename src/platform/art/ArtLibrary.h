#pragma once
// The artwork library: clip definitions loaded from the layout files in assets/art/*.json, and
// instances made from them by name. A definition names its children, their kind (sprite, clip,
// button, text, window), position, frames (counted from 1, with labels such as "empty") and
// pictures. A child may "use" another definition by name. Pictures are names of SVG files under
// assets/art/pictures; drawing them is the renderer's business.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/stage/DisplayObject.h"

namespace vm {

class ArtLibrary {
 public:
  ArtLibrary();
  ~ArtLibrary();
  ArtLibrary(ArtLibrary&&) noexcept;
  ArtLibrary& operator=(ArtLibrary&&) noexcept;

  // Loads every *.json in the folder; throws with the file name on a malformed definition.
  static ArtLibrary loadFolder(const std::string& folder);
  void loadFile(const std::string& path);
  void loadText(const std::string& json, const std::string& origin = "inline");

  bool has(const std::string& name) const;
  std::vector<std::string> clipNames() const;
  // A new instance of a clip; throws when the library lacks it.
  DisplayPtr make(const std::string& name) const;
  // A new instance, or an empty object of that class name when the library lacks the clip: a
  // missing piece of artwork is skipped and the game goes on.
  DisplayPtr makeOrEmpty(const std::string& name) const;
  // Every picture name used by any definition.
  std::vector<std::string> pictures() const;

 private:
  DisplayPtr build(const nlohmann::json& def, const std::string& where, int depth) const;
  std::unique_ptr<std::map<std::string, nlohmann::json>> defs_;
};

}  // namespace vm
