// A recorded session the game never finished: killed in the middle of play, its recording holds
// every input up to the kill and replays on the headless device to the profile it had then.
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "GameWindow.h"

namespace vm::test {
namespace {

using Recording = GameWindow;

TEST_F(Recording, AKilledSessionReplaysUpToItsLastInput) {
  const std::string file = dir + "/session.scn";
  start(
      "start\nwait 4600\nopen gameFour\nwait 3000\nkey back\nwait 300\ntap gameFour/buttonCont/betOneBtn\n"
      "tap gameFour/buttonCont/spinBtn\nwait 3000\nprint @main.whatsOpen\nwait 60000\n",
      {"--record", file});
  ASSERT_TRUE(waitFor(": machine\n")) << log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  game = 0;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_NE(text.str().find("tap gameFour/buttonCont/spinBtn"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("expect store.balance"), std::string::npos) << text.str();
  EXPECT_EQ(std::system((std::string(VELMORA_HEADLESS) + " " + file + " >" + dir + "/replay.log 2>&1").c_str()), 0)
      << text.str();
}

}  // namespace
}  // namespace vm::test
