#include "platform/desktop/DesktopServices.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <SDL.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/Guard.h"

extern char** environ;

namespace vm::desktop {

// [SECTIONS]
//   Sound (OpenAL, end notices, silent without a device)
//   Lifecycle and links
//   HTTP (libcurl form posts on a worker thread)
//   Notifications (notify-send while the game runs)
//   Clock and secrets

std::string dataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/velmora";
}

namespace {

std::vector<pid_t>& spawned() {
  static std::vector<pid_t> children;
  return children;
}

// Starts a program without a shell and without waiting; reapChildren collects it when it ends.
void spawnDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) spawned().push_back(pid);
}

// Sends what the process writes to standard error to /dev/null while it lives.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

std::uint32_t readLE(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool readWav(const std::string& path, PcmSound& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) return false;
  bool haveFormat = false;
  int bits = 0;
  for (std::size_t pos = 12; pos + 8 <= d.size();) {
    std::uint32_t size = readLE(&d[pos + 4], 4);
    const unsigned char* body = &d[pos + 8];
    if (pos + 8 + size > d.size()) return false;
    if (std::memcmp(&d[pos], "fmt ", 4) == 0 && size >= 16) {
      if (readLE(body, 2) != 1) return false;  // PCM only
      out.channels = static_cast<int>(readLE(body + 2, 2));
      out.rate = static_cast<int>(readLE(body + 4, 4));
      bits = static_cast<int>(readLE(body + 14, 2));
      haveFormat = true;
    } else if (std::memcmp(&d[pos], "data", 4) == 0 && haveFormat) {
      if (bits != 16 || out.channels < 1 || out.channels > 2) return false;
      out.samples.resize(size / 2);
      std::memcpy(out.samples.data(), body, out.samples.size() * 2);
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  return false;
}

// ---- Sound ----------------------------------------------------------------------------------

// A sound stopped before its end fades out over this long: cut off at once, it would end in a
// step that clicks across the whole band.
constexpr double kFadeMs = 40;

class AlSound::Channel : public SoundChannel {
 public:
  unsigned source = 0;  // 0 without a device
  bool done = false;
  bool fading = false;    // stopped, its source still playing it out (pump() ends it)
  bool silenced = false;  // the fade has reached silence
  std::chrono::steady_clock::time_point fadeFrom;
  MotionHandle endTimer;
  void stop() override {
    if (done) return;
    done = true;
    endTimer.cancel();
    if (!source) return;
    fading = true;
    fadeFrom = std::chrono::steady_clock::now();
  }
  // Stops at once, its source wanted for another sound.
  void cut() {
    done = true;
    endTimer.cancel();
    if (source) alSourceStop(source);
    fading = false;
  }
};

AlSound::AlSound(Motion& motion, const std::string& folder, bool silent) : motion_(motion) {
  if (!silent) {
    // Looking for a device on a machine without one makes ALSA and OpenAL write a screenful of
    // errors each: they go nowhere, and the player is told once what it means.
    ALCdevice* dev = nullptr;
    {
      QuietStderr quiet;
      dev = alcOpenDevice(nullptr);
      if (dev) {
        ALCcontext* ctx = alcCreateContext(dev, nullptr);
        if (ctx && alcMakeContextCurrent(ctx)) {
          device_ = dev;
          context_ = ctx;
        } else {
          if (ctx) alcDestroyContext(ctx);
          alcCloseDevice(dev);
        }
      }
    }
    if (!device_) std::fprintf(stderr, "velmora: no sound device: playing silent\n");
  }
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (e.path().extension() != ".wav") continue;
    PcmSound pcm;
    if (!readWav(e.path().string(), pcm)) continue;
    std::string name = e.path().stem().string();
    lengths_[name] = pcm.lengthMs();
    if (device_) {
      ALuint buf = 0;
      alGenBuffers(1, &buf);
      alBufferData(buf, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.samples.data(),
                   static_cast<ALsizei>(pcm.samples.size() * 2), pcm.rate);
      buffers_[name] = buf;
    }
  }
  if (device_) {
    sources_.resize(24);
    alGenSources(static_cast<ALsizei>(sources_.size()), sources_.data());
  }
}

AlSound::~AlSound() {
  if (!device_) return;
  alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
  for (auto& [name, buf] : buffers_) alDeleteBuffers(1, &buf);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

ChannelPtr AlSound::play(const std::string& asset) {
  auto ch = std::make_shared<Channel>();
  auto len = lengths_.find(asset);
  if (len == lengths_.end()) {
    // An asset we lack plays nothing and never ends, like a sound that could not be started.
    ch->done = true;
    return ch;
  }
  if (device_) {
    // The oldest playing sound gives up its source when all are busy.
    unsigned free = 0;
    for (unsigned s : sources_) {
      ALint state = 0;
      alGetSourcei(s, AL_SOURCE_STATE, &state);
      bool taken = false;
      for (const auto& p : playing_) taken = taken || p->source == s;
      if (!taken && state != AL_PLAYING) {
        free = s;
        break;
      }
    }
    if (!free && !playing_.empty()) {
      free = playing_.front()->source;
      // With timed ends the sound that gives up its source still ends on time for the game.
      if (timedEnds_) {
        alSourceStop(free);
        playing_.front()->source = 0;
        playing_.front()->fading = false;
      } else {
        playing_.front()->cut();
      }
      playing_.erase(playing_.begin());
    }
    if (free) {
      alSourceStop(free);
      alSourcef(free, AL_GAIN, 1);
      alSourcei(free, AL_BUFFER, static_cast<ALint>(buffers_[asset]));
      alSourcePlay(free);
      ch->source = free;
      playing_.push_back(ch);
      if (!timedEnds_) return ch;
    }
  }
  std::weak_ptr<Channel> weak = ch;
  ch->endTimer = motion_.after(len->second, [weak] {
    auto c = weak.lock();
    if (!c || c->done) return;
    c->done = true;
    if (c->onEnd) c->onEnd();
  });
  return ch;
}

void AlSound::setVolume(double v) {
  volume_ = v;
  if (device_) alListenerf(AL_GAIN, static_cast<float>(v));
}

void AlSound::pump() {
  for (std::size_t i = 0; i < playing_.size();) {
    auto ch = playing_[i];
    if (ch->fading) {
      // OpenAL smooths each change of gain over its next few milliseconds of mixing: steps a frame
      // apart make a fade.
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ch->fadeFrom).count();
      // The source stops only after a pump that left it silent, however late the pumps come.
      if (!ch->silenced) {
        const double gain = std::max(0.0, 1 - ms / kFadeMs);
        alSourcef(ch->source, AL_GAIN, static_cast<float>(gain));
        ch->silenced = gain == 0;
        ++i;
        continue;
      }
      alSourceStop(ch->source);
      alSourcef(ch->source, AL_GAIN, 1);
      ch->fading = false;
    }
    ALint state = AL_STOPPED;
    if (!ch->done) alGetSourcei(ch->source, AL_SOURCE_STATE, &state);
    if (ch->done || state == AL_STOPPED) {
      playing_.erase(playing_.begin() + static_cast<long>(i));
      if (!ch->done && !timedEnds_) {
        ch->done = true;
        if (ch->onEnd) guarded("sound end", ch->onEnd);
      }
    } else {
      ++i;
    }
  }
}

// ---- Lifecycle and links --------------------------------------------------------------------

void DesktopLifecycle::keepAwake(bool on) {
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void openExternal(const std::string& url) { spawnDetached({"xdg-open", url}); }

void reapChildren() {
  auto& children = spawned();
  std::erase_if(children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// ---- HTTP -----------------------------------------------------------------------------------

CurlHttp::CurlHttp() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlHttp::~CurlHttp() {
  for (auto& w : workers_)
    if (w.joinable()) w.join();
  curl_global_cleanup();
}

void CurlHttp::post(const std::string& url, const std::string& formBody) {
  workers_.emplace_back([url, formBody] {
    CURL* c = curl_easy_init();
    if (!c) return;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, formBody.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char*, size_t n, size_t m, void*) { return n * m; });
    curl_easy_perform(c);
    curl_easy_cleanup(c);
  });
}

// ---- Notifications --------------------------------------------------------------------------

void DesktopNotifications::show(const std::string& title, const std::string& message) {
  if (onScreen_) spawnDetached({"notify-send", "--app-name=Velmora", title, message});
}

// ---- Clock and secrets ----------------------------------------------------------------------

DateTime systemTime() {
  // The system clock to the millisecond: the hourly countdown counts the fraction of a second.
  const std::int64_t sinceEpoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t milli = ((sinceEpoch % 1000) + 1000) % 1000;
  std::time_t t = static_cast<std::time_t>((sinceEpoch - milli) / 1000);
  std::tm local{};
  localtime_r(&t, &local);
  return DateTime::fromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec, static_cast<int>(milli));
}

std::string OsSecrets::randomHex(std::size_t bytes) {
  std::random_device entropy;  // the system's entropy source (getrandom on Linux)
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned b = entropy() & 0xffu;
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

namespace {
bool isInstallationId(const std::string& id) {
  constexpr std::string_view prefix = "desktop-";
  if (id.size() != prefix.size() + 32 || id.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < id.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
  return true;
}
}  // namespace

std::string installationId(const std::string& folder, Secrets& secrets) {
  const std::filesystem::path file = std::filesystem::path(folder) / "device-id";
  {
    std::ifstream in(file);
    std::string id;
    if (in && std::getline(in, id) && isInstallationId(id)) return id;
  }
  std::string id = "desktop-" + secrets.randomHex(16);
  // Written whole to a file of its own and renamed over: a crash leaves the old file or the new.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << id << "\n";
    out.close();
    if (!out) {
      std::filesystem::remove(part, ec);
      return id;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) std::filesystem::remove(part, ec);
  return id;
}

}  // namespace vm::desktop
