// The game's dialogs and prompts in its window on a virtual X display, answered by clicking them as
// a player does: the gift pays, YES exits, NO stays, each rating answer does what it says; a dialog
// leaves nothing behind when the game is killed under it, and the game draws on while it is up.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "GameWindow.h"
#include "platform/desktop/WindowDialogs.h"
#include "shell/Game.h"

namespace vm::test {
namespace {

// Where a dialog's button is drawn on a 1080x1920 device: the same layout the game makes.
Rect dialogButton(const std::string& title, const std::string& message, const std::vector<std::string>& labels,
                  const std::string& label) {
  Stage stage(1080, 1920);
  desktop::WindowDialogs d(stage);
  if (labels.size() == 2)
    d.yesNo(title, message, labels[0], labels[1], nullptr);
  else
    d.confirm(title, message, labels[0], nullptr);
  return d.buttonRect(label).value_or(Rect{});
}

Rect exitButton(const std::string& label) {
  return dialogButton("EXIT?", "Are you sure you want to exit?", {"YES", "NO"}, label);
}

// Where a part of the artwork is drawn when its clip is placed as the game places its pop-ups.
Rect partOf(const std::string& clip, const std::string& path) {
  Stage stage(1080, 1920);
  auto c = gameArt().make(clip);
  c->x = 480;
  stage.root()->addChild(c);
  auto part = c->find(path);
  if (!part) return Rect{};
  double x0, y0, x1, y1;
  const Affine m = stage.globalTransform(*part);
  m.apply(part->bounds.x, part->bounds.y, x0, y0);
  m.apply(part->bounds.x + part->bounds.w, part->bounds.y + part->bounds.h, x1, y1);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

using Dialogs = GameWindow;

TEST_F(Dialogs, TheGiftPaysTenThousandWhenThankYouIsClicked) {
  // A losing spin of 3 on machine 4 leaves 0: the gift is asked for.
  start(
      "store balance 3\nstart\nwait 4600\nopen gameFour\nrandom 0.5 0.5 0.42 0.17 0.75\n"
      "tap gameFour/buttonCont/spinBtn\nwait 2500\nexpect store.balance 0\nexpect dialog visible true\n"
      "print store.balance\nwait 8000\nexpect dialog exists false\nexpect store.balance 10000\nquit\n");
  ASSERT_TRUE(waitFor(": 0\n")) << log();
  ASSERT_TRUE(click(dialogButton("No Credits", "Heres a bonus 10k credits", {"Thank You"}, "Thank You")));
  EXPECT_EQ(finish(), 0) << log();
}

TEST_F(Dialogs, YesExitsTheGameAndNoKeepsItGoing) {
  const std::string ask = "start\nwait 4600\nkey back\nwait 500\nexpect dialog visible true\nprint @main.whatsOpen\n";
  {
    SCOPED_TRACE("YES");
    // The script would fail on its last line if the game were still running then.
    start(ask + "wait 20000\nexpect @main.whatsOpen exited\n");
    ASSERT_TRUE(waitFor(": lobby\n")) << log();
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(click(exitButton("YES")));
    EXPECT_EQ(finish(15000), 0) << log();
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(10));
  }
  {
    SCOPED_TRACE("NO");
    // The game plays on: the back key asks again.
    start(ask +
          "wait 3000\nexpect dialog exists false\nexpect @main.whatsOpen lobby\n"
          "key back\nwait 500\nexpect dialog visible true\nquit\n");
    ASSERT_TRUE(waitFor(": lobby\n")) << log();
    ASSERT_TRUE(click(exitButton("NO")));
    EXPECT_EQ(finish(), 0) << log();
  }
}

TEST_F(Dialogs, EachRatingAnswerDoesWhatItSays) {
  struct Case {
    const char* button;
    const char* rated;  // ratedStatus after it
    bool opensTheStore;
  };
  for (const Case& c :
       {Case{"laterBtn", "unset", false}, Case{"neverBtn", "rated", false}, Case{"reviewBtn", "rated", true}}) {
    SCOPED_TRACE(c.button);
    std::remove((dir + "/opened").c_str());
    start(
        std::string("store totalOpen 4\nstart\nwait 4600\nopen gameFour\nrandom 0.5 0.5 0.5 0.5 0.5\n"
                    "tap gameFour/buttonCont/spinBtn\nwait 3000\nexpect ratePage visible true\nprint store.totalOpen\n"
                    "wait 3000\nexpect ratePage exists false\nexpect store.ratedStatus ") +
            c.rated + "\nquit\n",
        {"--no-ads"});
    ASSERT_TRUE(waitFor(": 5\n")) << log();
    ASSERT_TRUE(click(partOf("ratePage", c.button)));
    EXPECT_EQ(finish(), 0) << log();
    EXPECT_EQ(opened().find("/store/apps/details?id=") != std::string::npos, c.opensTheStore) << opened();
  }
}

TEST_F(Dialogs, TheBrowserItOpensIsCollected) {
  // The store listing's opener ends at once; the game must not keep it as a zombie.
  start(
      "store totalOpen 4\nstart\nwait 4600\nopen gameFour\nrandom 0.5 0.5 0.5 0.5 0.5\n"
      "tap gameFour/buttonCont/spinBtn\nwait 3000\nprint store.totalOpen\nwait 3000\nprint store.ratedStatus\n"
      "wait 30000\nquit\n",
      {"--no-ads"});
  ASSERT_TRUE(waitFor(": 5\n")) << log();
  ASSERT_TRUE(click(partOf("ratePage", "reviewBtn")));
  ASSERT_TRUE(waitFor(": rated\n")) << log();
  for (int pid : childrenOf(game)) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    EXPECT_EQ(all.find(") Z "), std::string::npos) << all;
  }
}

// The welcome-back dialog of a start that pays a win the last run was owed.
const char* kOwed = "store balance 100\nstore ledgerDue \"1:9:spin\"\nstore ledgerNext 2\n";

TEST_F(Dialogs, AKillUnderADialogLeavesNoProcessNorWindow) {
  start(std::string(kOwed) + "start\nwait 1500\nexpect dialog visible true\nprint store.balance\nwait 60000\n");
  ASSERT_TRUE(waitFor(": 109\n")) << log();
  ASSERT_GT(topLevelWindows(), 0);
  const std::vector<int> helpers = childrenOf(game);
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  game = 0;
  // The X server takes a dead client's windows away once nothing holds its connection.
  int windows = -1;
  for (int i = 0; i < 40 && windows != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    windows = topLevelWindows();
  }
  EXPECT_EQ(windows, 0);
  for (int pid : helpers) EXPECT_NE(kill(pid, 0), 0) << "helper " << pid << " outlived the game";
}

TEST_F(Dialogs, TheGameDrawsOnWhileADialogIsUp) {
  // The hourly bonus counts down beside the welcome-back dialog: its seconds must go on changing.
  start(std::string(kOwed) +
        "store lastPlayed 2026-01-01T12:30:00\nstart\nwait 4600\nexpect dialog visible true\n"
        "print store.balance\nwait 60000\n");
  ASSERT_TRUE(waitFor(": 109\n")) << log();
  const auto before = screenPixels();
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  const auto after = screenPixels();
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before, after) << "the window stood still under the dialog";
}

// The leaderboard's page is a window of its own inside the game's: X gives the keys to the window
// under the pointer, and the back key must still reach the game from there. (No server answers
// on port 0: the page says so, which is page enough.)
using LeaderboardKeys = GameWindow;

TEST_F(LeaderboardKeys, TheBackKeyClosesTheLeaderboardWithThePointerOverThePage) {
  start(
      "start\nwait 4600\nopen gameFour\ntap gameFour/buttonCont/leaderBoardBtn\nwait 2500\n"
      "expect @main.leaderBoardOn true\nprint @main.leaderBoardOn\nwait 6000\nexpect @main.leaderBoardOn false\n"
      "print @main.leaderBoardOn\nwait 30000\n",
      {"--no-ads", "--score-server", "http://127.0.0.1:0"});
  ASSERT_TRUE(waitFor(": true\n")) << log();
  ASSERT_FALSE(childrenOf(game).empty()) << "the page's own processes";
  // The page's rectangle, in device pixels.
  ASSERT_TRUE(key("Escape", Rect{100, 290, 770, 1000}));
  ASSERT_TRUE(waitFor(": false\n")) << log();
  // The closed page's processes (its engine and its network) give their memory back.
  std::vector<int> left;
  for (int i = 0; i < 50 && !(left = childrenOf(game)).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(left.empty()) << left.size() << " processes of the page outlived it";
}

// The page is drawn by a process of the game's own: the game never maps WebKit or GTK, so their
// memory leaves with the page, and a game killed with the page open takes the page along.
TEST_F(LeaderboardKeys, ThePageLivesInAProcessThatEndsWithTheGame) {
  start(
      "start\nwait 4600\nopen gameFour\ntap gameFour/buttonCont/leaderBoardBtn\nwait 2500\n"
      "expect @main.leaderBoardOn true\nprint @main.leaderBoardOn\nwait 30000\n",
      {"--no-ads", "--score-server", "http://127.0.0.1:0"});
  ASSERT_TRUE(waitFor(": true\n")) << log();
  std::ifstream maps("/proc/" + std::to_string(game) + "/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), {});
  EXPECT_EQ(mapped.find("libwebkit2gtk"), std::string::npos) << "WebKit is mapped in the game";
  EXPECT_EQ(mapped.find("libgtk-3"), std::string::npos) << "GTK is mapped in the game";
  const std::vector<int> page = childrenOf(game);
  ASSERT_FALSE(page.empty()) << "no process of the page";
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  game = 0;
  // Gone, or a zombie left for whoever adopted it.
  auto alive = [](int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), {});
    return !all.empty() && all.find(") Z ") == std::string::npos;
  };
  for (int pid : page) {
    for (int i = 0; i < 50 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(alive(pid)) << "the page's process " << pid << " outlived the game";
  }
}

}  // namespace
}  // namespace vm::test
