// Frame time of the busiest screen, drawn off-screen at 1080 x 1920: a machine whose reels scroll
// while a win blinks and its count runs. Prints the CPU time of building and submitting a frame
// (median and 99th percentile) and the time including the GPU work (glFinish; Mesa's software
// rasteriser here), the time from nothing to the first drawn frame, this program's own peak memory,
// the peak memory of the game itself over five minutes of play, its resident memory before and
// after the leaderboard has been opened and closed, and the processor time the game's
// own window loop takes per second of real time (a still lobby, a machine left alone, a machine
// spinning) in a 540x960 and a 1080x1920 window on a virtual X display.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/HeadlessServices.h"
#include "platform/render/Renderer.h"
#include "shell/Game.h"

extern char** environ;

namespace {

// Processor time of the whole process (std::clock), in milliseconds.
double cpuMs() { return 1e3 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double wallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// User and system time of a process so far (/proc/PID/stat, the counters getrusage reports), in s.
double processCpuS(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A virtual X display of the bench's own (Xvfb, a screen with room for a 1080x1920 window), so
// that the window loop hands its frames to an X server as it does on a desktop. Empty when Xvfb
// cannot start: the game then runs on SDL's offscreen driver.
struct XDisplay {
  pid_t pid = 0;
  std::string name;
  XDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x2048x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclose(&files, fds[0]);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char number[16] = {};
    if (started && poll(&p, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0)
      name = ":" + std::string(number, std::strcspn(number, "\n"));
    ::close(fds[0]);
    if (name.empty() && started) stop();
  }
  ~XDisplay() { stop(); }
  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = 0;
  }
};

// The resident memory of a process in kB (/proc/PID/statm); 0 when it is gone.
long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  long size = 0, resident = 0;
  if (!(in >> size >> resident)) return 0;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The processes below `pid` (its children, theirs, ...), as /proc lists them now.
std::vector<pid_t> descendants(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (pid, parent)
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent) parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> out = {pid};
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const auto& [p, parent] : parents)
      if (parent == out[i]) out.push_back(p);
  out.erase(out.begin());
  return out;
}

// The game in its window, played in real time by a script; the share of one core it uses between
// `from` and `to` seconds after its start. Negative when it could not be measured.
double windowCpuShare(const XDisplay& display, const std::string& window, const std::string& script, double from,
                      double to) {
  char path[] = "/tmp/velmora-bench-XXXXXX.scn";
  int fd = mkstemps(path, 4);
  if (fd < 0) return -1;
  if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) return -1;
  ::close(fd);
  std::vector<std::string> args = {VELMORA_GAME, "--silent", "--window", window, "--script", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (display.name.empty() || (v.rfind("SDL_VIDEODRIVER=", 0) != 0 && v.rfind("DISPLAY=", 0) != 0)) env.push_back(v);
  }
  if (!display.name.empty()) {
    env.push_back("DISPLAY=" + display.name);
    env.push_back("SDL_VIDEODRIVER=x11");
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  std::this_thread::sleep_for(std::chrono::duration<double>(from));
  double c0 = processCpuS(pid), w0 = wallMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(to - from));
  double c1 = processCpuS(pid), w1 = wallMs();
  int status = 0;
  waitpid(pid, &status, 0);
  unlink(path);
  if (c0 < 0 || c1 < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return 100.0 * (c1 - c0) / ((w1 - w0) / 1000.0);
}

// The game's resident memory as a player meets it: a 540x960 window showing a 1080x1920 device,
// half a minute of spins on a machine, then the leaderboard opened from there (the score server
// of the bench's own on a free loopback port) and closed again. The game says where it is with
// `print` lines; at each the bench reads the game's resident memory and that of the processes it
// started (WebKit's, while the page is up).
void gameMemoryWithTheLeaderboard(const XDisplay& display) {
  if (display.name.empty()) {
    std::printf("game's memory with the leaderboard: not measured (needs Xvfb for the page's window)\n");
    return;
  }
  char dir[] = "/tmp/velmora-bench-memory-XXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string folder = dir, serverLog = folder + "/server.log";
  // The score server, on a port of its own choosing.
  pid_t server = 0;
  {
    std::vector<std::string> args = {
        VELMORA_SCORES, "--listen", "127.0.0.1:0", "--db", "sqlite:" + folder + "/scores.db", "--create"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, serverLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawn(&server, argv[0], &files, nullptr, argv.data(), environ) != 0) server = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  std::string address;
  for (int i = 0; server > 0 && i < 100 && address.empty(); ++i) {
    std::ifstream in(serverLog);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto at = text.find("listening on ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos)
      address = "http://" + text.substr(at + 13, text.find('\n', at) - at - 13);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string script = "noads\nstart\nwait 4600\nopen gameFour\nwait 600\n";
  for (int i = 0; i < 12; ++i) script += "tap gameFour/buttonCont/spinBtn\nwait 2500\n";
  script +=
      "wait 1000\nprint @main.whatsOpen\n"  // played
      "tap gameFour/buttonCont/leaderBoardBtn\nwait 5000\nprint @main.leaderBoardOn\n"
      "key back\nwait 3000\nprint @main.leaderBoardOn\nwait 500\nquit\n";
  const std::string scriptPath = folder + "/memory.scn";
  std::ofstream(scriptPath) << script;
  // Line by line (stdbuf): each line must come as the game prints it, not when its buffer fills.
  const std::string cmd = "env DISPLAY=" + display.name + " SDL_VIDEODRIVER=x11 XDG_DATA_HOME=" + folder +
                          "/data stdbuf -oL '" + VELMORA_GAME +
                          "' --silent --window 540x960 --display 1080x1920 --score-server " + address + " --script '" +
                          scriptPath + "' 2>&1 & echo $!; wait";
  FILE* out = address.empty() ? nullptr : popen(cmd.c_str(), "r");
  pid_t game = 0;
  char line[512];
  if (out && std::fgets(line, sizeof line, out)) game = std::atoi(line);
  struct Point {
    const char* label;
    long gameKb = 0, othersKb = 0;
    std::size_t others = 0;
    bool seen = false;
  } points[] = {{"after half a minute of spins"}, {"with the leaderboard open"}, {"after it closed"}};
  std::size_t next = 0;
  while (out && game > 0 && std::fgets(line, sizeof line, out)) {
    if (std::strstr(line, "memory.scn:") == nullptr || next >= std::size(points)) continue;
    Point& p = points[next++];
    p.seen = true;
    p.gameKb = residentKb(game);
    for (pid_t child : descendants(game)) {
      p.othersKb += residentKb(child);
      ++p.others;
    }
  }
  const int status = out ? pclose(out) : -1;
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::filesystem::remove_all(folder);
  std::printf("game's resident memory, a 540x960 window showing 1080x1920 (goal: 150 MB with the leaderboard used):\n");
  if (status != 0 || !points[std::size(points) - 1].seen) {
    std::printf("  the game failed (status %d) or did not reach every point of its script\n", status);
    return;
  }
  for (const Point& p : points)
    std::printf("  %-30s game %6.1f MB; the processes it started: %zu, %6.1f MB\n", p.label, p.gameKb / 1024.0,
                p.others, p.othersKb / 1024.0);
}

}  // namespace

int main() {
  const double t0 = wallMs();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext ctx = win ? SDL_GL_CreateContext(win) : nullptr;
  if (!ctx) return 1;
  const int W = 1080, H = 1920;
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);

  vm::render::PngFolder pictures(VELMORA_PICTURES);
  const std::string fonts = std::string(VELMORA_ASSETS) + "/fonts/";
  vm::render::Renderer renderer(pictures, fonts + "Lato-Bold.ttf", fonts + "Lato-Black.ttf");
  renderer.init();
  vm::Stage stage(W, H);
  vm::headless::Device device(stage.motion());
  device.hasAds = false;
  auto app = vm::makeGame(stage, vm::gameArt(), device.services());
  stage.root()->addChild(app->view());
  stage.motion().setAlwaysTick(true);
  renderer.draw(stage, 0, 0, W, H);
  glFinish();
  const double firstFrame = wallMs() - t0;

  stage.motion().advance(4600);
  app->open("gameFour");
  stage.motion().advance(600);
  auto machine = app->view()->children().back();
  auto spinBtn = std::dynamic_pointer_cast<vm::Button>(machine->find("buttonCont/spinBtn"));
  if (!spinBtn) return 1;
  std::vector<double> submit, full;
  for (int frame = 0; frame < 600; ++frame) {
    // A spin every 2.5 s keeps the reels scrolling.
    if (frame % 150 == 0) spinBtn->tap();
    stage.motion().advance(1000.0 / 60);
    double c0 = cpuMs(), w0 = wallMs();
    renderer.draw(stage, 0, 0, W, H);
    glFlush();
    double c1 = cpuMs();
    glFinish();
    double w1 = wallMs();
    if (frame >= 60) {  // after the first second: every picture is loaded
      submit.push_back(c1 - c0);
      full.push_back(w1 - w0);
    }
  }
  std::printf("frame, 1080x1920, busiest machine screen (%zu frames, %d quads, %d draw calls):\n", submit.size(),
              renderer.stats().quads, renderer.stats().drawCalls);
  std::printf("  CPU build+submit  median %.3f ms  p99 %.3f ms\n", percentile(submit, 0.5), percentile(submit, 0.99));
  std::printf("  with GPU (Mesa)   median %.3f ms  p99 %.3f ms\n", percentile(full, 0.5), percentile(full, 0.99));
  std::printf("first drawn frame: %.1f ms from start (SDL, GL, fonts, game start-up, first pictures)\n", firstFrame);

  long ownKb = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "VmHWM: %ld kB", &ownKb) == 1) break;
    std::fclose(f);
  }
  std::printf(
      "this program's peak: %.1f MB (Mesa and its libraries, a 1080x1920 target, one machine's pictures "
      "at full size: %.1f MB of textures)\n",
      ownKb / 1024.0, renderer.textureMemory().peakBytes / 1048576.0);

  // The game's own memory: the game itself plays five minutes (tests/desktop/bench/play.scn: the
  // lobby, its hourly bonus, the settings, every machine, the wheel and double or nothing) as fast
  // as it draws, drawing every frame, in its default window and in a window of 1080x1920; it reports
  // its peak and where it went.
  struct Run {
    const char* label;
    const char* args;
    FILE* out = nullptr;
  } runs[] = {{"default window 540x960", ""}, {"window 1080x1920", "--window 1080x1920 "}};
  for (auto& r : runs) {
    std::string cmd = std::string("env SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 '") + VELMORA_GAME +
                      "' --fast --silent " + r.args + "--script '" + VELMORA_PLAY + "'";
    r.out = popen(cmd.c_str(), "r");
  }
  for (auto& r : runs) {
    std::string report;
    char line[512];
    while (r.out && std::fgets(line, sizeof line, r.out))
      if (std::strncmp(line, "memory:", 7) == 0) report = line + 8;
    int status = r.out ? pclose(r.out) : -1;
    if (status != 0 || report.empty()) {
      std::printf("game over 5 minutes of play, %s: the game failed (status %d)\n", r.label, status);
      continue;
    }
    std::printf("game over 5 minutes of play, %s:\n  %s", r.label, report.c_str());
  }
  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(win);
  SDL_Quit();

  // The window's loop: the game plays in real time in a window on an X display (or SDL's
  // offscreen window, which paces nothing by itself, as a display without vsync would), and only its
  // own pacing keeps it from drawing flat out. Goal on a still lobby: under 2 % of one core.
  // A still lobby: the hourly bonus counts down (its clock changes once a second). With the bonus
  // ready its button pulses without end, an animation drawn every frame. A machine left alone has
  // its badge pulsing; a spinning one turns its reels for two of every two and a half seconds.
  XDisplay display;
  std::string spins = "noads\nstart\nwait 4600\nopen gameFour\nwait 600\n";
  for (int i = 0; i < 4; ++i) spins += "tap gameFour/buttonCont/spinBtn\nwait 2500\n";
  spins += "quit\n";
  const struct {
    const char* label;
    std::string script;
    const char* goal;
  } scenes[] = {
      {"still lobby (hourly bonus counting down)", "store lastPlayed 2026-01-01T12:30:00\nstart\nwait 11000\nquit\n",
       "   goal: under 2 %"},
      {"lobby with the bonus button pulsing", "start\nwait 11000\nquit\n", ""},
      {"machine left alone (its badge pulsing)", "noads\nstart\nwait 4600\nopen gameFour\nwait 10000\nquit\n", ""},
      {"machine spinning", spins, ""},
  };
  gameMemoryWithTheLeaderboard(display);
  std::printf("window loop, CPU per second of real time (100 %% = one core), %s:\n",
              display.name.empty() ? "SDL's offscreen window (no Xvfb)" : "a window on Xvfb");
  auto share = [](double v) { return v < 0 ? std::string("failed") : std::to_string(v).substr(0, 5) + " %"; };
  for (const char* window : {"540x960", "1080x1920"}) {
    std::printf("  window %s\n", window);
    for (const auto& scene : scenes) {
      const double v = windowCpuShare(display, window, scene.script, 6, 14);
      std::printf("    %-42s %8s%s\n", scene.label, share(v).c_str(), scene.goal);
    }
  }
  return 0;
}
