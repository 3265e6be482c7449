#pragma once
// The game as the scenario runner and the benchmarks see it: Main on a stage, with its fields and
// the fields of the screens it holds readable by name.
#include <memory>

#include "platform/art/ArtLibrary.h"
#include "platform/headless/Scenario.h"
#include "shell/Main.h"

namespace vm {

class GameScenarioApp : public headless::ScenarioApp {
 public:
  GameScenarioApp(Stage& stage, const ArtLibrary& art, Services services) : main_(stage, art, services) {}
  DisplayPtr view() const override { return main_.view(); }
  std::optional<std::string> field(const std::string& object, const std::string& name) const override;
  bool open(const std::string& screen) override;
  Main& main() { return main_; }

 private:
  Main main_;
};

// The artwork the game is drawn from, loaded once per process.
const ArtLibrary& gameArt();

headless::AppFactory gameFactory();

}  // namespace vm
