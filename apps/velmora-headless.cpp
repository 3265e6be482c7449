// Plays scenario files against the game on the headless device, in virtual time.
#include "platform/headless/Scenario.h"
#include "shell/Game.h"

int main(int argc, char** argv) { return vm::headless::runScenarioFiles(argc, argv, vm::gameArt(), vm::makeGame); }
