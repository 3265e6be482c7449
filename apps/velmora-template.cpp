// The game on the template front end (src/platform/template): every platform call a TODO, so it
// shows nothing and takes no input yet, but the game runs on it and it plays scripts.
#include <iostream>
#include <string>

#include "platform/template/TemplateApp.h"
#include "shell/Game.h"

int main(int argc, char** argv) {
  vm::tmpl::Options options;
  if (argc == 3 && std::string(argv[1]) == "--script") {
    options.script = argv[2];
  } else if (argc != 1) {
    std::cerr << "usage: velmora-template [--script FILE]\n";
    return 2;
  }
  try {
    return vm::tmpl::run(options, vm::gameArt(), vm::makeGame);
  } catch (const std::exception& e) {
    std::cerr << "velmora-template: " << e.what() << "\n";
    return 1;
  }
}
