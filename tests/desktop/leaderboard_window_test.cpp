// The leaderboard page inside the game's window, under a virtual X display (Xvfb): the game plays
// a script against a score server of the test's own on a free loopback port, opens the leaderboard
// twice (the first open posts the score), and takes a picture of its window as the player sees it.
// The page must show the player's highlighted row in the rectangle the game asked for, the game's
// close button around it; with no server there, the page says so in the same place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // Pixels within `tolerance` of colour c in the rectangle.
  int count(std::uint32_t c, int x0, int y0, int x1, int y1, int tolerance = 12) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        if (std::abs(p[0] - static_cast<int>(c >> 16 & 0xff)) <= tolerance &&
            std::abs(p[1] - static_cast<int>(c >> 8 & 0xff)) <= tolerance &&
            std::abs(p[2] - static_cast<int>(c & 0xff)) <= tolerance)
          ++n;
      }
    return n;
  }
  int redButtonPixels(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        if (p[0] > 160 && p[1] < 90 && p[2] < 90) ++n;
      }
    return n;
  }
};

bool readPicture(const std::string& path, Picture& out) {
  int n = 0;
  unsigned char* px = stbi_load(path.c_str(), &out.w, &out.h, &n, 3);
  if (!px) return false;
  out.rgb.assign(px, px + static_cast<std::size_t>(out.w) * out.h * 3);
  stbi_image_free(px);
  return true;
}

std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int runProcess(const std::vector<std::string>& args, const std::string& logPath, pid_t* background = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  // The game opens a real window on the virtual display, not SDL's offscreen one.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") == 0; }

struct LeaderboardWindow : ::testing::Test {
  fs::path dir;
  pid_t server = 0;
  void SetUp() override {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (tools/bootstrap installs it)";
    char tmpl[] = "/tmp/velmora-leaderboard-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
  }
  // Starts the score server on a free loopback port; its address.
  std::string startServer() {
    const std::string log = (dir / "server.log").string();
    if (runProcess(
            {VELMORA_SCORES, "--listen", "127.0.0.1:0", "--db", "sqlite:" + (dir / "scores.db").string(), "--create"},
            log, &server) != 0)
      return "";
    for (int i = 0; i < 100; ++i) {
      std::string text = readText(log);
      auto at = text.find("listening on ");
      if (at != std::string::npos && text.find('\n', at) != std::string::npos)
        return "http://" + text.substr(at + 13, text.find('\n', at) - at - 13);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  // Plays the game in a window (by default 540x960 showing a 1080x1920 device) against `server`;
  // the picture.
  bool play(const std::string& address, Picture& shot, std::string& text,
            std::vector<std::string> options = {"--window", "540x960", "--display", "1080x1920"}) {
    const fs::path script = dir / "leaderboard.scn", png = dir / "window.png";
    const bool ads = std::find(options.begin(), options.end(), "--no-ads") == options.end();
    std::ofstream(script) << "start\nwait 4600\ntap lobby/iconHolder/game6\nwait 2600\n"
                          << (ads ? "key back\nwait 300\n" : "")  // the interstitial a machine opens with
                          << "tap gameFour/buttonCont/leaderBoardBtn\nwait 1500\nkey back\nwait 500\n"
                             "tap gameFour/buttonCont/leaderBoardBtn\nwait 3500\n"
                             "expect @main.leaderBoardOn true\n"
                             // the backdrop's "loading" goes once the page has loaded
                             "expect loading/loadingText visible false\nscreenshot "
                          << png.string() << "\nquit\n";
    // Tests run side by side: each looks for a free display from a number of its own.
    const std::string from = std::to_string(100 + getpid() % 800);
    std::vector<std::string> args = {"xvfb-run",   "-a",      "-n", from, "-s", "-screen 0 1280x1024x24",
                                     VELMORA_GAME, "--silent"};
    args.insert(args.end(), options.begin(), options.end());
    for (const char* a : {"--score-server", address.c_str(), "--script", script.c_str()}) args.push_back(a);
    int rc = runProcess(args, (dir / "game.log").string());
    if (rc != 0) {
      ADD_FAILURE() << "the game exited with " << rc << ":\n" << readText(dir / "game.log");
      return false;
    }
    text = readText(png.string() + ".txt");
    return readPicture(png.string(), shot);
  }
};

// The web view's rectangle: device (100, 290, 770, 1000) of 1080x1920 shown at half size.
constexpr int kX0 = 50, kY0 = 145, kX1 = 435, kY1 = 645;

TEST_F(LeaderboardWindow, ShowsThePlayersRowFromTheScoreServer) {
  const std::string address = startServer();
  ASSERT_FALSE(address.empty()) << readText(dir / "server.log");
  Picture shot;
  std::string text;
  ASSERT_TRUE(play(address, shot, text));
  ASSERT_EQ(shot.w, 540);
  ASSERT_EQ(shot.h, 960);
  EXPECT_NE(text.find("All-time leaderboard"), std::string::npos) << text;
  EXPECT_NE(text.find("rank #1 of 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Best 5,000 credits"), std::string::npos) << text;
  EXPECT_NE(text.find("Device desktop-"), std::string::npos) << "the installation's own identifier:\n" << text;
  const int area = (kX1 - kX0) * (kY1 - kY0);
  // The page's background fills its rectangle, the player's row is highlighted in it, and none of
  // the page is drawn outside it.
  EXPECT_GT(shot.count(0x1b0f2e, kX0, kY0, kX1, kY1, 6), area / 4);
  // The player's row is a band of the highlight below the "you" box (the box's own border and the
  // title are of the same colour, above it).
  EXPECT_GT(shot.count(0xffd54a, kX0, kY0 + 130, kX1, kY1, 6), 20 * 300) << "the player's row";
  EXPECT_EQ(shot.count(0xffd54a, kX1 + 2, 0, 540, 960, 6) + shot.count(0x1b0f2e, 0, kY1 + 2, 540, 960, 3), 0);
  // The game's own close button above it.
  EXPECT_GT(shot.redButtonPixels(250, 95, 310, 140), 300);
}

TEST_F(LeaderboardWindow, SaysSoWhenTheScoreServerCannotBeReached) {
  // A free port with nobody behind it.
  const std::string address = startServer();
  ASSERT_FALSE(address.empty());
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  server = 0;
  Picture shot;
  std::string text;
  ASSERT_TRUE(play(address, shot, text));
  EXPECT_NE(text.find("Leaderboard unavailable"), std::string::npos) << text;
  EXPECT_NE(text.find("cannot be reached"), std::string::npos) << text;
  EXPECT_GT(shot.count(0xff8a65, kX0, kY0, kX1, kY1, 10), 500) << "the heading, in the web view's place";
  EXPECT_GT(shot.count(0x1b0f2e, kX0, kY0, kX1, kY1, 6), (kX1 - kX0) * (kY1 - kY0) / 3);
}

TEST_F(LeaderboardWindow, TheDeviceIsTheInstallationsWithoutAds) {
  const std::string address = startServer();
  ASSERT_FALSE(address.empty()) << readText(dir / "server.log");
  Picture shot;
  std::string text;
  ASSERT_TRUE(play(address, shot, text, {"--window", "540x960", "--display", "1080x1920", "--no-ads"}));
  EXPECT_NE(text.find("rank #1 of 1"), std::string::npos) << "the score post was taken:\n" << text;
  EXPECT_NE(text.find("Device desktop-"), std::string::npos) << text;
}

// The window a 768-pixel screen gets, its device the window itself: the page is the default
// window's, three quarters the size, and the backdrop's loading line has gone behind it.
TEST_F(LeaderboardWindow, ThePageScalesWithASmallerWindow) {
  const std::string address = startServer();
  ASSERT_FALSE(address.empty()) << readText(dir / "server.log");
  Picture shot;
  std::string text;
  ASSERT_TRUE(play(address, shot, text, {"--window", "405x720"}));
  ASSERT_EQ(shot.w, 405);
  // The page's rectangle on a 540x960 device, (100, 290) to its edges, at three quarters.
  constexpr int x0 = 75, y0 = 218;
  EXPECT_GT(shot.count(0x1b0f2e, x0, y0, 405, 720, 6), (405 - x0) * (720 - y0) / 4);
  // At the default window's scale the player's highlighted row stands where it does there: wholly
  // in sight, with room below it.
  int first = -1, last = -1;
  for (int y = y0; y < 720; ++y)
    if (shot.count(0xffd54a, x0, y, 405, y + 1, 6) > 200) {
      if (first < 0) first = y;
      last = y;
    }
  EXPECT_GT(first, y0) << "the player's row";
  EXPECT_LT(last, 640) << "the player's row runs to the bottom of the window";
}

}  // namespace
