// The desktop game: the app of src/shell in an SDL2 window with the desktop services.
#include <iostream>
#include <string>

#include "platform/desktop/App.h"
#include "shell/BuildSettings.h"
#include "shell/Game.h"

int main(int argc, char** argv) {
  vm::desktop::Options options;
  std::string error;
  // Tested before parseOptions, so asking for help never reports an option error. Help exits with
  // 0, bad options with 2, which keeps them apart from the 1 of a game that failed to run.
  const bool help = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
  if (help || !vm::desktop::parseOptions(argc, argv, options, error)) {
    if (!help) std::cerr << "velmora: " << error << "\n";
    std::cerr << "usage: velmora [--display WxH] [--window WxH] [--no-ads] [--silent] [--seed N]\n"
              << "               [--script FILE [--fast]] [--screenshot FILE.png [--after MS]]\n"
              << "               [--score-server http://HOST:PORT] [--record FILE.scn]\n";
    return help ? 0 : 2;
  }
  // Set after parsing, so the value built into the game replaces whatever parseOptions left in
  // this field.
  options.gameScoreServer = vm::settings::kScoreServer;
  vm::desktop::Paths paths{VELMORA_PICTURES, VELMORA_SOUNDS, std::string(VELMORA_ASSETS) + "/fonts"};
  try {
    // Returns when the game ends, and its result becomes the exit code.
    return vm::desktop::run(options, paths, vm::gameArt(), vm::makeGame);
  } catch (const std::exception& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    return 1;
  }
}
