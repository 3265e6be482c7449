// The web game: the app of src/shell in a WebGL canvas with the browser's services.
#include "platform/web/WebApp.h"
#include "shell/Game.h"

int main() {
  // The fonts come in the page's file system; pictures and sounds are fetched as the game goes.
  vm::web::start(vm::web::Paths{"/fonts"}, vm::gameArt(), vm::makeGame);
  return 0;  // the browser goes on running the game
}
