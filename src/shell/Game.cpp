#include "shell/Game.h"

#include "catalogue/machines.h"

#ifndef VELMORA_ASSETS
#error "VELMORA_ASSETS names the assets folder"
#endif

namespace vm {

std::optional<std::string> Game::field(const std::string& object, const std::string& name) const {
  if (object == "main") return main_.field(name);
  if (object == "machine") return main_.gameOnePage() ? main_.gameOnePage()->field(name) : std::nullopt;
  if (object == "spinWheel" || object == "DONGame") {
    if (!main_.gameOnePage()) return std::nullopt;
    const auto& page = object == "spinWheel" ? main_.gameOnePage()->wheel() : main_.gameOnePage()->cardGame();
    return page ? page->field(name) : std::nullopt;
  }
  if (object == "adManager") return main_.adSelector() ? main_.adSelector()->field(name) : std::nullopt;
  return std::nullopt;
}

bool Game::open(const std::string& screen) {
  const catalogue::MachineTable* m = catalogue::machineByClass(screen.c_str());
  if (!m) return false;
  main_.openGame(m->number);
  return true;
}

const ArtLibrary& gameArt() {
  static const ArtLibrary art = ArtLibrary::loadFolder(std::string(VELMORA_ASSETS) + "/art");
  return art;
}

std::unique_ptr<App> makeGame(Stage& stage, const ArtLibrary& art, Services services) {
  return std::make_unique<Game>(stage, art, services);
}

}  // namespace vm
