// The desktop services that run on the stage's clock: the test ads and the silent sound, the
// generated sounds, the command line, and the secrets from the system's entropy.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop/App.h"
#include "platform/desktop/DesktopServices.h"

namespace vm::desktop {
namespace {

struct AdsFixture : ::testing::Test {
  Stage stage{1080, 1920};
  TestAds ads{stage};
  std::vector<std::string> events;
  void SetUp() override {
    ads.onInterstitialDismissed = [this] { events.push_back("dismissed"); };
    ads.onVideoStarted = [this] { events.push_back("started"); };
    ads.onVideoReward = [this] { events.push_back("reward"); };
    ads.onVideoClosed = [this] { events.push_back("closed"); };
  }
  std::shared_ptr<Button> closeButton() {
    auto card = stage.root()->child("testAd");
    return card ? std::dynamic_pointer_cast<Button>(card->child("closeBtn")) : nullptr;
  }
  // Taps the card's close button where it is drawn, as a player would.
  bool tapClose() {
    auto b = closeButton();
    if (!b) return false;
    Affine m = stage.globalTransform(*b);
    double x, y;
    m.apply(b->bounds.x + b->bounds.w / 2, b->bounds.y + b->bounds.h / 2, x, y);
    return stage.tapAt(x, y);
  }
};

TEST_F(AdsFixture, InterstitialLoadsInAboutASecondAndClosesOnlyAfterTwo) {
  ads.loadInterstitial("unit");
  stage.motion().advance(900);
  EXPECT_FALSE(ads.interstitialReady());
  stage.motion().advance(200);
  ASSERT_TRUE(ads.interstitialReady());
  ads.showInterstitial();
  EXPECT_FALSE(ads.interstitialReady());  // shown once per load
  stage.motion().advance(1900);
  tapClose();  // the button is not up yet: the tap lands on the card
  EXPECT_TRUE(ads.cardShown());
  EXPECT_TRUE(events.empty());
  stage.motion().advance(200);
  EXPECT_TRUE(tapClose());
  EXPECT_EQ(events, std::vector<std::string>{"dismissed"});
  EXPECT_FALSE(ads.cardShown());
}

TEST_F(AdsFixture, CardTakesEveryTapWhileItIsUp) {
  auto under = std::make_shared<Button>();
  under->bounds = Rect{0, 0, 960, 1708};
  int taps = 0;
  under->onTap = [&] { ++taps; };
  stage.root()->addChild(under);
  ads.loadInterstitial("unit");
  stage.motion().advance(1100);
  ads.showInterstitial();
  stage.tapAt(540, 1500);
  EXPECT_EQ(taps, 0);
}

TEST_F(AdsFixture, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
  ads.loadVideo("unit");
  stage.motion().advance(1500);
  ASSERT_TRUE(ads.videoReady());
  ads.showVideo();
  stage.motion().advance(14900);
  EXPECT_EQ(events, std::vector<std::string>{"started"});
  stage.motion().advance(200);
  EXPECT_TRUE(tapClose());
  EXPECT_EQ(events, (std::vector<std::string>{"started", "reward", "closed"}));

  events.clear();
  ads.loadVideo("unit");
  stage.motion().advance(1500);
  ads.showVideo();
  stage.motion().advance(5000);
  EXPECT_TRUE(tapClose());  // closed early: no reward
  stage.motion().advance(20000);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "closed"}));
}

TEST(Sounds, EveryAssetIsShortAndOfEvenLoudness) {
  const char* assets[] = {"spinSnd",   "reelStopSnd",  "bigWinStop",      "fastSpinSnd", "winCountSnd",
                          "winEndSnd", "wheelSpinSnd", "wheelSpinEndSnd", "bigWinSnd"};
  std::vector<double> loudness;
  for (const char* a : assets) {
    SCOPED_TRACE(a);
    PcmSound pcm;
    ASSERT_TRUE(readWav(std::string(VELMORA_SOUNDS) + "/" + a + ".wav", pcm));
    EXPECT_GT(pcm.lengthMs(), 100);
    EXPECT_LT(pcm.lengthMs(), 7000);
    double sum = 0;
    for (auto s : pcm.samples) sum += static_cast<double>(s) * s;
    loudness.push_back(20 * std::log10(std::sqrt(sum / pcm.samples.size()) / 32768.0));
  }
  auto [lo, hi] = std::minmax_element(loudness.begin(), loudness.end());
  EXPECT_LT(*hi - *lo, 6.0) << "loudest and quietest differ by more than 6 dB";
}

TEST(Sounds, SilentPlaybackEndsOnTheStageClockAndStopSuppressesTheEnd) {
  Motion motion;
  AlSound sound(motion, VELMORA_SOUNDS, /*silent=*/true);
  int ends = 0;
  auto a = sound.play("reelStopSnd");  // 160 ms
  a->onEnd = [&] { ++ends; };
  auto b = sound.play("reelStopSnd");
  b->onEnd = [&] { ++ends; };
  b->stop();
  auto missing = sound.play("noSuchSnd");
  missing->onEnd = [&] { ends += 100; };
  motion.advance(150);
  EXPECT_EQ(ends, 0);
  motion.advance(20);
  EXPECT_EQ(ends, 1);
  motion.advance(10000);
  EXPECT_EQ(ends, 1);
}

TEST(Options, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    int dw, dh;
    bool ads, offscreen;
    bool windowGiven = false;  // an asked window size is kept; the default one fits the screen
    const char* scoreServer = "";
  };
  const Case cases[] = {
      {{}, true, 0, 0, true, false},
      {{"--display", "1080x2220"}, true, 1080, 2220, true, false},
      {{"--no-ads"}, true, 0, 0, false, false},
      {{"--screenshot", "a.png", "--after", "500"}, true, 540, 960, true, true},
      {{"--window", "720x1280"}, true, 0, 0, true, false, true},
      {{"--score-server", "http://127.0.0.1:9"}, true, 0, 0, true, false, false, "http://127.0.0.1:9"},
      {{"--score-server"}, false, 0, 0, true, false},
      {{"--display", "1080"}, false, 0, 0, true, false},
      {{"--display", "0x10"}, false, 0, 0, true, false},
      {{"--after"}, false, 0, 0, true, false},
      {{"--bogus"}, false, 0, 0, true, false},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("velmora")};
    for (auto* a : c.args) argv.push_back(const_cast<char*>(a));
    Options o;
    std::string err;
    bool ok = parseOptions(static_cast<int>(argv.size()), argv.data(), o, err);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(ok, c.ok) << err;
    if (!ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    EXPECT_EQ(o.displayWidth, c.dw);
    EXPECT_EQ(o.displayHeight, c.dh);
    EXPECT_EQ(o.ads, c.ads);
    EXPECT_EQ(o.offscreen, c.offscreen);
    EXPECT_EQ(o.windowGiven, c.windowGiven);
    EXPECT_EQ(o.scoreServer, c.scoreServer);
  }
}

// A score key is as long as asked, in lowercase hex (what the server takes), and two differ.
TEST(Secrets, KeysAreHexOfTheAskedLengthAndDiffer) {
  OsSecrets secrets;
  const std::string a = secrets.randomHex(32), b = secrets.randomHex(32);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(secrets.randomHex(0), "");
}

// Every installation reports an identifier of its own, made once and kept beside the profile.
TEST(InstallationId, MadeOnceKeptBesideTheProfileAndOwnToEachInstallation) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("velmora-id-" + OsSecrets().randomHex(8));
  OsSecrets secrets;
  const std::string first = installationId((base / "one").string(), secrets);
  EXPECT_EQ(first.rfind("desktop-", 0), 0u) << first;
  EXPECT_EQ(first.size(), 8u + 32u);
  EXPECT_EQ(installationId((base / "one").string(), secrets), first) << "kept";
  EXPECT_NE(installationId((base / "two").string(), secrets), first) << "another installation";
  std::ifstream in(base / "one" / "device-id");
  std::string stored;
  std::getline(in, stored);
  EXPECT_EQ(stored, first);

  // A damaged file is made anew, and the new one kept.
  for (const char* damaged : {"", "DESKTOP-TEST-DEVICE", "desktop-xyz", "desktop-0123456789abcdef0123456789abcdeg"}) {
    std::ofstream(base / "one" / "device-id", std::ios::trunc) << damaged;
    const std::string made = installationId((base / "one").string(), secrets);
    EXPECT_NE(made, first) << damaged;
    EXPECT_EQ(made.size(), 40u) << damaged;
    EXPECT_EQ(installationId((base / "one").string(), secrets), made) << damaged;
  }
  fs::remove_all(base);
}

// A folder that cannot be written still gives an identifier, for the run.
TEST(InstallationId, UnwritableFolderGivesOneForTheRun) {
  OsSecrets secrets;
  const std::string id = installationId("/proc/velmora-cannot-be-here", secrets);
  EXPECT_EQ(id.size(), 40u);
  EXPECT_FALSE(std::filesystem::exists("/proc/velmora-cannot-be-here/device-id"));
}

// A sound stopped in the middle (the count's, at the end of every count) fades out over a few
// milliseconds: cut off at once, it ends in a step that clicks across the whole band. OpenAL's
// own wave writer is the device here, so the test reads what the mix would send to speakers.
TEST(Sounds, AStoppedSoundFadesOutInsteadOfCutting) {
  char tmpl[] = "/tmp/velmora-mix-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, wav = dir + "/mix.wav";
  std::ofstream(dir + "/alsoft.conf") << "[general]\ndrivers = wave\nsample-type = int16\n[wave]\nfile = " << wav
                                      << "\n";
  setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  {
    Motion motion;
    AlSound sound(motion, VELMORA_SOUNDS, /*silent=*/false);
    if (!sound.hasDevice()) GTEST_SKIP() << "OpenAL has no wave writer here";
    auto count = sound.play("winCountSnd");
    const auto pumpFor = [&](int ms) {
      for (int t = 0; t < ms; t += 5) {
        sound.pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    pumpFor(300);
    count->stop();
    pumpFor(300);
  }
  PcmSound mix;
  {
    // The writer marks its PCM in the extensible form; the game's reader takes the plain one.
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20);
    f.write("\x01\x00", 2);
  }
  ASSERT_TRUE(readWav(wav, mix));
  // The loudest sample of each millisecond, and the last millisecond that is not silent.
  const std::size_t perMs = static_cast<std::size_t>(mix.rate) * mix.channels / 1000;
  std::vector<int> peak;
  for (std::size_t at = 0; at + perMs <= mix.samples.size(); at += perMs) {
    int p = 0;
    for (std::size_t i = at; i < at + perMs; ++i) p = std::max(p, std::abs(static_cast<int>(mix.samples[i])));
    peak.push_back(p);
  }
  std::size_t last = 0;
  for (std::size_t i = 0; i < peak.size(); ++i)
    if (peak[i] > 64) last = i;
  ASSERT_GT(last, 60u) << "the count sound was not heard";
  // How loud it played before the fade: the loudest millisecond before it, not a fixed window
  // (the count sound ticks, and where in a tick the stop lands is up to the mixing thread's timing).
  int playing = 0;
  for (std::size_t i = 0; i + 40 < last; ++i) playing = std::max(playing, peak[i]);
  ASSERT_GT(playing, 2000);
  // Its last millisecond is a small part of what it played just before.
  EXPECT_LT(peak[last], playing / 4) << "the sound stops at " << peak[last] << " of " << playing;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vm::desktop
