#pragma once
// The game as every front end drives it: Main behind the app contract (platform/App.h), with the
// fields of Main and of the screens it holds readable by name for scripts and tests.
#include <memory>

#include "platform/App.h"
#include "platform/art/ArtLibrary.h"
#include "shell/Main.h"

namespace vm {

class Game : public App {
 public:
  Game(Stage& stage, const ArtLibrary& art, Services services)
      : stage_(stage), main_(stage, art, services), focus_(std::make_unique<access::Focus>(stage)) {}
  DisplayPtr view() const override { return main_.view(); }
  void activate() override { main_.handleActivate(); }
  void deactivate() override { main_.handleDeactivate(); }
  void key(Key key) override;
  access::Focus* focus() override { return focus_.get(); }
  bool open(const std::string& screen) override;
  std::optional<std::string> field(const std::string& object, const std::string& name) const override;
  Main& main() { return main_; }

 private:
  Stage& stage_;
  Main main_;
  // Made after Main, so its ring goes before the screens do.
  std::unique_ptr<access::Focus> focus_;
};

// The AppFactory of the game.
std::unique_ptr<App> makeGame(Stage& stage, const ArtLibrary& art, Services services);

// The artwork the game is drawn from, read from the source tree's assets once per process.
const ArtLibrary& gameArt();

}  // namespace vm
