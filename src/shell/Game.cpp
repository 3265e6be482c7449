#include "shell/Game.h"

#include "catalogue/machines.h"

#ifndef VELMORA_ASSETS
#error "VELMORA_ASSETS names the assets folder"
#endif

namespace vm {

void Game::key(Key key) {
  // The phone's keys are the screens' own; the keys of the focus and the figures never reach them.
  if (key == Key::Figures) {
    const std::string said = access::figuresSaid(stage_);
    if (!said.empty()) main_.services().announce(said);
  } else if (access::Focus::isFocusKey(key)) {
    focus_->key(key);
  } else {
    main_.handleKeys(key);
    focus_->refresh();  // back closed a pop-up: the focus goes back where it was
  }
}

std::optional<std::string> Game::field(const std::string& object, const std::string& name) const {
  if (object == "access") {
    // What the keyboard and a screen reader meet: the focused control, and every control in order.
    focus_->refresh();
    if (name == "focus") return focus_->focused() ? focus_->focused()->name : "none";
    // "controls": what can be tapped; "rows": the rows of the tables shown (the focus stops on them too).
    if (name == "controls" || name == "rows") {
      std::string all;
      for (const access::Control& c : focus_->controls())
        if ((c.role == access::Role::Row) == (name == "rows")) all += (all.empty() ? "" : " | ") + c.name;
      return all;
    }
    return std::nullopt;
  }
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
