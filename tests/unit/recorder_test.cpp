#include "platform/script/Recorder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/headless/Scenario.h"
#include "platform/services/Stores.h"
#include "shell/Game.h"

namespace vm::script {
namespace {

// ---- Paths and times ------------------------------------------------------------------------

DisplayPtr node(const std::string& name, const std::string& cls = "") {
  auto o = std::make_shared<DisplayObject>();
  o->name = name;
  o->className = cls;
  return o;
}

std::shared_ptr<Button> button(const std::string& name) {
  auto b = std::make_shared<Button>();
  b->name = name;
  return b;
}

// A path is written only when it finds the very part again: a sibling of the same name before it,
// an unnamed part on the way, or a screen of the same class above it all leave none.
TEST(RecorderPaths, APathIsWrittenOnlyWhenItFindsThePartAgain) {
  auto root = std::make_shared<DisplayObject>();
  auto screen = node("screen", "gameFive");
  auto cont = node("buttonCont");
  auto spin = button("spinBtn");
  cont->addChild(spin);
  screen->addChild(cont);
  root->addChild(screen);
  EXPECT_EQ(pathOf(root, spin), "gameFive/buttonCont/spinBtn");
  EXPECT_EQ(pathOf(root, screen), "gameFive");

  // The second of two same-named buttons: the first hides it from every path.
  auto twin = button("spinBtn");
  cont->addChild(twin);
  EXPECT_EQ(pathOf(root, twin), "");
  EXPECT_EQ(pathOf(root, spin), "gameFive/buttonCont/spinBtn");

  // Inside a pop-up with a class of its own, the pop-up names it even when the screen cannot.
  auto popup = node("pop", "ratePage");
  auto later = button("laterBtn");
  popup->addChild(later);
  cont->addChild(popup);
  EXPECT_EQ(pathOf(root, later), "ratePage/laterBtn");

  // An unnamed holder on the way, and a second screen of the class on top of the first.
  auto holder = node("");
  auto hidden = button("okBtn");
  holder->addChild(hidden);
  screen->addChild(holder);
  EXPECT_EQ(pathOf(root, hidden), "");
  auto over = node("screen", "gameFive");
  root->addChild(over);
  EXPECT_EQ(pathOf(root, spin), "");
  EXPECT_EQ(pathOf(root, later), "ratePage/laterBtn");
  EXPECT_EQ(pathOf(root, nullptr), "");
}

// Every time of the stage clock is written so that `wait` reads back the same microseconds.
TEST(RecorderPaths, WaitTimesReadBackToTheMicrosecond) {
  const std::pair<Micros, const char*> cases[] = {{0, "0"},
                                                  {1, "0.001"},
                                                  {10, "0.01"},
                                                  {1500, "1.5"},
                                                  {16667, "16.667"},
                                                  {1000000, "1000"},
                                                  {604800000000, "604800000"}};
  for (const auto& [us, text] : cases) EXPECT_EQ(msText(us), text);
  for (Micros us = 0; us < 3000000; us += 16667) EXPECT_EQ(msToMicros(timeMs(msText(us), "wait")), us) << us;
}

// Every kind of profile value goes into the recording's store lines and comes back as it was, and
// the closing expect lines compare equal to it; a text a line cannot hold is said, not mangled.
TEST(RecorderProfile, ValuesOfEveryKindComeBackAsTheyWere) {
  const std::pair<const char*, StoreValue> values[] = {
      {"whole", std::int64_t{5000}},
      {"exact", std::int64_t{9007199254740993}},  // beyond what a double holds exactly
      {"fraction", 0.1 + 0.2},
      {"negative", -12.75},
      {"huge", 1.5e300},
      {"flag", false},
      {"moment", *DateTime::parseIso("2026-12-23T10:15:42.007")},
      {"blanks", std::string("  two  words ")},
      {"empty", std::string("")},
      {"quoted", std::string("say \"hi\"")},
      {"number", std::string("42")},
  };
  Motion motion;
  Recorder recorder(motion);
  MemoryStore store;
  for (const auto& [key, value] : values) store.set(key, value);
  store.set("tilde", std::string("a ~ b"));
  store.set("broken", std::string("two\nlines"));
  store.set("gone", 1.0);
  store.set("wholeDouble", 40.0);  // of an earlier build: comes back as the integer it reads as
  recorder.started(store);
  store.set("gone", std::monostate{});
  motion.advance(10);

  const std::string text = recorder.text(store);
  std::map<std::string, StoreValue> written;
  std::map<std::string, std::string> expected;
  for (const Command& c : parse(text)) {
    if (auto w = std::get_if<WriteStore>(&c.action)) written[w->key] = w->value;
    if (auto e = std::get_if<Expect>(&c.action)) expected[std::get<StoreKey>(e->what).key] = e->want;
  }
  for (const auto& [key, value] : values) {
    EXPECT_EQ(written[key], value) << key;
    EXPECT_EQ(expected[key], storeValueText(value)) << key;
  }
  EXPECT_EQ(written["wholeDouble"], StoreValue(std::int64_t{40}));
  // A text with a blank and a tilde would read as a tolerance: it starts the replay but is not checked.
  EXPECT_EQ(written["tilde"], StoreValue(std::string("a ~ b")));
  EXPECT_EQ(expected.count("tilde"), 0u);
  // A line break cannot go on a store line; the expect line writes it out.
  EXPECT_EQ(written.count("broken"), 0u);
  EXPECT_NE(text.find("# broken holds a line break"), std::string::npos) << text;
  EXPECT_EQ(expected["broken"], "two\nlines");
  EXPECT_EQ(expected["gone"], "unset");
}

// ---- A recorded session replays to the same state -------------------------------------------

// A front end's device as a recording sees it: the headless services (so that both runs keep the
// same logs) with the built-in test ads that a window or a page shows, and a player tapping the
// screen with a finger.
struct PlayerDevice {
  Stage stage;
  headless::Device services{stage.motion()};
  TestAds testAds{stage};
  Recorder recorder{stage.motion()};
  RecordedServices recorded{
      recorder,
      {services.sound,
       [this](const std::string& asset) {
         auto it = services.sound.lengthsMs.find(asset);
         return it == services.sound.lengthsMs.end() ? std::nullopt : std::optional<double>(it->second);
       },
       services.store, services.random, services.secrets, services.dialogs, services.notifications, testAds}};
  Pointer pointer{stage};
  std::unique_ptr<App> app;

  PlayerDevice() {
    recorder.setSeed(7);
    services.random.seed(7);
    for (const char* asset : {"spinSnd", "winCountSnd", "reelStopSnd"}) services.sound.lengthsMs[asset] = 333.5;
    const DateTime clock = *DateTime::parseIso("2026-12-23T10:15:42.250");
    services.clock.set(clock);
    recorder.setClock(clock);
    pointer.beforeTap = [this](const std::shared_ptr<Button>& b, double x, double y) {
      recorded.tapped(stage, b, std::make_pair(x, y));
    };
  }
  ~PlayerDevice() {
    stage.motion().clear();
    app.reset();
  }
  void start() {
    Services s = services.services();
    s.ads = &testAds;
    app = recorded.app(makeGame(stage, gameArt(), recorded.start(stage, s)));
    stage.root()->addChildAt(app->view(), 0);
  }
  void wait(double ms) { stage.motion().advance(ms); }
  // A finger on the middle of the part.
  void touch(const std::string& path) {
    DisplayPtr part = resolvePath(stage.root(), path);
    ASSERT_TRUE(part) << path;
    double x = 0, y = 0;
    stage.globalTransform(*part).apply(part->bounds.x + part->bounds.w / 2, part->bounds.y + part->bounds.h / 2, x, y);
    pointer.press(x, y);
    pointer.release(x, y);
  }
};

struct Replayed {
  Outcome outcome;
  std::string out;
  std::map<std::string, std::vector<std::string>> logs;
};

Replayed replay(const std::string& text) {
  headless::ScenarioDevice device(gameArt(), makeGame);
  std::ostringstream out;
  Replayed r{script::play(text, device, out, "recorded.scn"), "", {}};
  r.out = out.str();
  for (const char* s : {"sound", "http", "webview", "dialogs", "notifications", "lifecycle", "url", "social"})
    if (auto log = device.log(s)) r.logs[s] = *log;
  return r;
}

// A session of a player's taps, keys, an ad of each kind, a dialog, a notification and the random
// source as a script may leave it (values queued, seeded anew): its recording replays on the
// headless device to the same profile (the file's own expectations) and the same service logs.
TEST(RecordedSession, ReplaysToTheSameProfileAndServiceLogs) {
  for (const bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "random values queued and seeded anew" : "the seed alone");
    PlayerDevice d;
    d.services.store.set("balance", 800.0);
    d.services.store.set("levelNumber", 4.0);
    d.services.store.set("lastPlayed", *DateTime::parseIso("2026-12-23T09:00:00"));
    d.services.store.set("playerName", std::string("two  words "));
    d.start();
    d.wait(4600);
    d.touch("lobby/iconHolder/game6");
    d.wait(800);
    for (int spin = 0; spin < 6; ++spin) {
      if (scripted && spin == 2)
        for (int i = 0; i < 5; ++i) d.services.random.queue(0.5);
      if (scripted && spin == 4) d.services.random.seed(99);
      d.touch("gameFour/buttonCont/spinBtn");
      d.wait(2600);
      // An interstitial that came up is closed once its close button shows.
      if (d.testAds.cardShown()) {
        d.wait(2100);
        d.touch("testAd/closeBtn");
      }
    }
    // A level reached on the way shows its message over the machine, which takes every tap until
    // it is closed: closed as a player would.
    // A wheel won on the way covers the machine until it is spun and its prize collected: done as
    // a player would.
    if (resolvePath(d.stage.root(), "spinWheel/spinWheelBtn")) {
      d.touch("spinWheel/spinWheelBtn");
      d.wait(12000);
      ASSERT_TRUE(resolvePath(d.stage.root(), "spinWheelPopUp/collectBtn"));
      d.touch("spinWheelPopUp/collectBtn");
      d.wait(6000);
    }
    d.touch("gameFour/buttonCont/betOneBtn");
    // A rewarded video watched to its end, then closed.
    d.wait(1300);
    d.touch("gameFour/buttonCont/videoBtn");
    ASSERT_TRUE(d.testAds.cardShown());
    d.wait(15500);
    d.touch("testAd/closeBtn");
    d.wait(500);
    d.app->deactivate();
    d.wait(700);
    d.app->activate();
    d.services.notifications.onNotification(1);
    d.app->key(Key::Back);
    d.wait(4500);
    d.app->key(Key::Back);
    ASSERT_TRUE(d.services.dialogs.answer("NO"));
    d.wait(250.5);

    const std::string text = d.recorder.text(d.services.store);
    for (const char* line :
         {"\ntap lobby/iconHolder/game6\n", "\ntap gameFour/buttonCont/spinBtn\n", "\nads video end reward\n",
          "\ndialog NO\n", "\ndeactivate\n", "\nnotify 1\n", "\nkey back\n", "\nsound length spinSnd 333.5\n",
          "\nstore playerName \"two  words \"\n", "\nclock 2026-12-23T10:15:42.250\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("testAd"), std::string::npos) << "the ad's own taps are no taps of the game";
    EXPECT_EQ(text.find("\nrandom ") != std::string::npos, scripted) << text;
    EXPECT_NE(text.find("\nexpect store.balance "), std::string::npos);
    EXPECT_NE(text.find("\nexpect store.levelNumber "), std::string::npos);

    const Replayed r = replay(text);
    EXPECT_EQ(r.outcome, Outcome::Passed) << r.out << text;
    auto played = d.services.logs.entries;
    played.erase("ads");  // the test ads keep no log; the replay's ads do
    EXPECT_EQ(r.logs, played);
  }
}

// A replay that goes elsewhere fails on the profile it leaves: the file checks itself.
TEST(RecordedSession, AReplayThatGoesElsewhereFails) {
  PlayerDevice d;
  d.start();
  d.wait(4600);
  d.touch("lobby/iconHolder/game6");
  d.wait(2900);
  if (d.testAds.cardShown()) d.touch("testAd/closeBtn");
  d.touch("gameFour/buttonCont/spinBtn");
  d.wait(3000);
  std::string text = d.recorder.text(d.services.store);
  ASSERT_EQ(replay(text).outcome, Outcome::Passed) << text;
  // Without the spin the replay keeps the stake the session lost.
  const std::string spin = "tap gameFour/buttonCont/spinBtn\n";
  ASSERT_NE(text.find(spin), std::string::npos) << text;
  text.erase(text.find(spin), spin.size());
  const Replayed r = replay(text);
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_NE(r.out.find("expected 4997, got 5000"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vm::script
