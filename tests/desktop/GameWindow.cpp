/*
 * Runs the game as a separate process on a private X display, so that a test can drive its
 * pointer, read its output and sample its pixels. SetUp makes the scratch folder and the display,
 * and start needs both. Output goes to a log file that waitFor polls, while the window queries go
 * through command-line tools. The pid in `game` is shared state: waitFor and finish set it to 0
 * once they have reaped the process, so that no later call waits for or signals that pid.
 */
#include "GameWindow.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace vm::test {

namespace fs = std::filesystem;

namespace {

// A file that does not exist yet reads as empty, so the log can be polled before the game has
// created it.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test's environment for the programs it starts: its own display, data folder and xdg-open.
std::vector<std::string> environment(const std::string& display, const std::string& dir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The old values are dropped because a second entry of the same name could be ignored.
    // SDL_VIDEODRIVER and WAYLAND_DISPLAY get no new value, which leaves DISPLAY to choose the
    // screen.
    if (v.rfind("SDL_VIDEODRIVER=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 || v.rfind("XDG_DATA_HOME=", 0) == 0 ||
        v.rfind("PATH=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0)
      continue;
    env.push_back(v);
  }
  const char* path = std::getenv("PATH");
  // The test's bin folder comes first, so a program looking up xdg-open finds the script from
  // SetUp.
  env.push_back("PATH=" + dir + "/bin:" + (path ? path : "/usr/bin:/bin"));
  env.push_back("DISPLAY=" + display);
  env.push_back("XDG_DATA_HOME=" + dir + "/data");
  return env;
}

int spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& logPath) {
  std::vector<char*> argv, envp;
  // The pointers borrow from `args` and `env`, which outlive the spawn call; both arrays must end
  // in a null.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Runs after the open above, so stderr joins stdout in the one log.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  return rc == 0 ? pid : 0;
}

// What a command prints, run on the test's display.
std::string output(const std::string& command, const std::string& display) {
  std::string out;
  if (FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace

void GameWindow::SetUp() {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                  "command -v xwininfo >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Xvfb, xdotool and xwininfo are needed (tools/bootstrap installs them)";
  char tmpl[] = "/tmp/velmora-window-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  fs::create_directories(dir + "/bin");
  {
    std::ofstream stand(dir + "/bin/xdg-open");
    // Appends its arguments as one line per call, which opened() reads back.
    stand << "#!/bin/sh\necho \"$@\" >> \"" << dir << "/opened\"\n";
  }
  fs::permissions(dir + "/bin/xdg-open", fs::perms::owner_all);
  // A display of its own: Xvfb says which number it took on the pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, fds[1], 3);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&files);
  // The parent's write end must go before the read loop: while it is open, an Xvfb that dies early
  // would never produce end of file and the read would hang.
  close(fds[1]);
  xvfb = pid;
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  // "99" and a newline on the pipe give ":99".
  display = ":" + number;
}

void GameWindow::TearDown() {
  // A pid of 0 must not reach kill, which would signal the test's own process group.
  if (game > 0) {
    kill(game, SIGKILL);
    waitpid(game, nullptr, 0);
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  // After a failure the folder stays, with the script and the log in it.
  if (!dir.empty() && !HasFailure()) fs::remove_all(dir);
}

void GameWindow::start(const std::string& script, const std::vector<std::string>& extraArgs) {
  const std::string file = dir + "/play.scn";
  // The temporary stream closes at the end of this statement, so the script is written out before
  // the game starts.
  std::ofstream(file) << script;
  std::vector<std::string> args = {VELMORA_GAME, "--silent"};
  args.insert(args.end(), sizeArgs.begin(), sizeArgs.end());
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.push_back("--script");
  args.push_back(file);
  // The log is opened for appending, so text from an earlier start would otherwise satisfy
  // waitFor.
  std::remove((dir + "/game.log").c_str());
  game = spawn(args, environment(display, dir), dir + "/game.log");
  ASSERT_GT(game, 0);
}

std::string GameWindow::log() const { return readText(dir + "/game.log"); }
std::string GameWindow::opened() const { return readText(dir + "/opened"); }

bool GameWindow::waitFor(const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (log().find(text) != std::string::npos) return true;
    int status = 0;
    if (game > 0 && waitpid(game, &status, WNOHANG) == game) {
      // The game may have printed between the log check and its exit, so the log is read once
      // more. Its exit status is consumed here, and a later finish returns -1.
      game = 0;
      return log().find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Moves to the centre of `device`, then runs `then` as further xdotool commands in the same call.
// A rect at 100, 200 of size 80 by 40 has its centre at 140, 220 and gives window position 70,
// 110.
bool GameWindow::pointer(const Rect& device, const std::string& then) {
  // The window shows the device at half its size.
  const int x = static_cast<int>((device.x + device.w / 2) / 2), y = static_cast<int>((device.y + device.h / 2) / 2);
  const std::string id = gameWindow();
  if (id.empty()) return false;
  return std::system(("DISPLAY=" + display + " xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                      std::to_string(y) + " sleep 0.1 " + then)
                         .c_str()) == 0;
}

std::string GameWindow::gameWindow() const {
  // By its process: its title says what has the keyboard focus.
  const std::string window = output("xdotool search --onlyvisible --pid " + std::to_string(game), display);
  // The first match when there are several; empty when no window is visible yet, which makes
  // pointer return false.
  return window.substr(0, window.find('\n'));
}

// The pid goes to the caller and is not kept in `game`, so waitFor, finish and TearDown do not act
// on this process.
int GameWindow::startOnDisplay(const std::vector<std::string>& args, const std::string& logName) {
  return spawn(args, environment(display, dir), dir + "/" + logName);
}

int GameWindow::finish(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (game > 0 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(game, &status, WNOHANG) == game) {
      game = 0;
      // A signal is reported as a shell does: SIGKILL, 9, gives 137. On a timeout the result is -1
      // and the game keeps running until TearDown.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

int GameWindow::topLevelWindows() const {
  // "N children:" in xwininfo's tree of the root, or "no children."
  const std::string tree = output("xwininfo -root -children", display);
  const auto at = tree.find(" child");
  if (at == std::string::npos) return -1;
  auto from = tree.rfind('\n', at);
  from = from == std::string::npos ? 0 : from + 1;
  // For "     3 children:" the slice from the line's start to " child" is "     3", and atoi skips
  // the blanks. A word instead of a number gives 0, while -1 means the tool printed no such line.
  return std::atoi(tree.substr(from, at - from).c_str());
}

std::vector<int> GameWindow::childrenOf(int pid) const {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // /proc/PID/stat: "pid (comm) state ppid ..."; the name may hold blanks, so read after its ')'.
    const std::string stat = readText(e.path().string() + "/stat");
    const auto close = stat.rfind(')');
    // A process that ends during the scan leaves an empty text and is skipped here.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    if (rest >> state >> ppid && ppid == pid) out.push_back(std::stoi(name));
  }
  return out;
}

// Samples every second pixel of every second row, row by row: a 1280 by 1024 screen gives 640 *
// 512 = 327680 values. Empty when the display cannot be opened or no image is returned.
std::vector<unsigned long> GameWindow::screenPixels() const {
  std::vector<unsigned long> px;
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return px;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  if (XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                AllPlanes, ZPixmap)) {
    for (int y = 0; y < image->height; y += 2)
      for (int x = 0; x < image->width; x += 2) px.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return px;
}

}  // namespace vm::test
