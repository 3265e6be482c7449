/*
 * Checks the script language in two halves: text becoming typed commands, and those commands being
 * played on a device. The parser tests compare single lines with the command or the error they
 * must give. The executor tests use a fake device and a fake app that record what reaches them, so
 * no game is needed. Time on that device moves only when a test advances the stage clock, and the
 * executor must be resumed after each advance to go on past a wait. A device keeps its app between
 * scripts, which is why some later scripts have no start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/script/Executor.h"
#include "platform/services/Stores.h"

namespace vm::script {
namespace {

// ---- Parser ------------------------------------------------------------------------------------

// Each good line and what it must come out as; `check` looks at the fields that carry meaning.
struct Good {
  const char* line;
  // Gets the whole action, so it can reject a wrong command type as well as wrong fields.
  std::function<bool(const Action&)> check;
};

// Turns a check on one command type into a check on any action. With no field check given, the
// type alone decides, as for quit and ads dismiss.
template <class T>
std::function<bool(const Action&)> is(std::function<bool(const T&)> fields = nullptr) {
  return [fields](const Action& a) {
    // get_if gives null when the action holds another type, so a wrong command makes the check
    // false instead of throwing.
    auto* t = std::get_if<T>(&a);
    return t && (!fields || fields(*t));
  };
}

TEST(ScriptParser, GoodLinesBecomeTypedCommands) {
  // Some rows fix a default or a fallback: show without a position lands at 480, 0, and key home
  // becomes Key::Other rather than an error. The form of a number picks its type: 4000.0 is stored
  // as a double although it is whole, and -.5E1 reads as -0.5 * 10 = -5.
  const Good cases[] = {
      {"display 1080x2220", is<Display>([](const Display& d) { return d.width == 1080 && d.height == 2220; })},
      // a text to the end of the line keeps its inner blanks, loses those at its ends
      {"store name  \"two  words\" \t\r", is<WriteStore>([](const WriteStore& s) {
         return s.key == "name" && std::get<std::string>(s.value) == "two  words";
       })},
      // digits alone are an integer, exact beyond 2^53
      {"store balance 9007199254740993",
       is<WriteStore>([](const WriteStore& s) { return std::get<std::int64_t>(s.value) == 9007199254740993; })},
      {"store balance 4000.0", is<WriteStore>([](const WriteStore& s) { return std::get<double>(s.value) == 4000; })},
      // the smallest numbers a double holds are taken like any other, subnormal or not
      {"store balance 4.9e-324", is<WriteStore>([](const WriteStore& s) { return std::get<double>(s.value) > 0; })},
      {"store balance 1e-300", is<WriteStore>([](const WriteStore& s) { return std::get<double>(s.value) == 1e-300; })},
      {"store balance -.5E1", is<WriteStore>([](const WriteStore& s) { return std::get<double>(s.value) == -5; })},
      {"storefile damaged /tmp/x.db", is<StoreFile>([](const StoreFile& s) {
         return s.report == StoreFile::Report::Damaged && s.movedAside == "/tmp/x.db";
       })},
      {"random 0.3 0 0.999", is<QueueRandom>([](const QueueRandom& r) {
         return r.values == std::vector<double>{0.3, 0, 0.999};
       })},
      {"seed 18446744073709551615", is<Seed>([](const Seed& s) { return s.seed == 18446744073709551615ull; })},
      {"clock 2026-12-23T10:15:42.250",
       is<SetClock>([](const SetClock& c) { return c.at.iso() == "2026-12-23T10:15:42.250"; })},
      {"\tnoads", is<Lacks>([](const Lacks& l) { return l.service == Lacks::Service::Ads; })},
      {"sound length winCountSnd 1200",
       is<SoundLength>([](const SoundLength& s) { return s.asset == "winCountSnd" && s.ms == 1200; })},
      {"wait 604800000", is<Wait>([](const Wait& w) { return w.ms == 604800000; })},
      {"tap gameOne/buttonCont/spinBtn", is<Tap>([](const Tap& t) { return t.path == "gameOne/buttonCont/spinBtn"; })},
      {"tap 540 960.25", is<TapAt>([](const TapAt& t) { return t.x == 540 && t.y == 960.25; })},
      {"key menu", is<PressKey>([](const PressKey& k) { return k.key == Key::Menu; })},
      {"key home", is<PressKey>([](const PressKey& k) { return k.key == Key::Other; })},
      {"deactivate", is<Lifecycle>([](const Lifecycle& l) { return !l.active; })},
      {"ads video ready", is<AdReady>([](const AdReady& a) { return a.video && a.ready; })},
      {"ads interstitial none", is<AdReady>([](const AdReady& a) { return !a.video && !a.ready; })},
      {"ads dismiss", is<AdDismiss>()},
      {"ads video end close", is<AdVideoEnd>([](const AdVideoEnd& a) { return !a.reward; })},
      {"notify -3", is<Notify>([](const Notify& n) { return n.id == -3; })},
      {"dialog Not  now ", is<AnswerDialog>([](const AnswerDialog& d) { return d.label == "Not  now"; })},
      {"expect lobby/totalCredits text 4,000", is<Expect>([](const Expect& e) {
         auto* p = std::get_if<PartProperty>(&e.what);
         return p && p->path == "lobby/totalCredits" && p->property == "text" && e.want == "4,000" && !e.near;
       })},
      {"expect @main.aspect 1.78 ~0.01", is<Expect>([](const Expect& e) {
         auto* f = std::get_if<Field>(&e.what);
         return f && f->object == "main" && f->name == "aspect" && e.near && e.near->value == 1.78 &&
                e.near->tolerance == 0.01;
       })},
      {"expect store.title \" a\\nb \"",
       is<Expect>([](const Expect& e) { return std::get_if<StoreKey>(&e.what) && e.want == " a\nb "; })},
      {"expect nolog http POST https://x", is<ExpectLog>([](const ExpectLog& e) {
         return !e.present && e.service == "http" && e.text == "POST https://x";
       })},
      {"print log sound x", is<PrintLog>([](const PrintLog& p) { return p.service == "sound"; })},
      {"print @machine.betMoney", is<Print>()},
      {"show noVideoToast 480 1340", is<Show>([](const Show& s) { return s.clip == "noVideoToast" && s.y == 1340; })},
      {"show settings", is<Show>([](const Show& s) { return s.x == 480 && s.y == 0; })},
      {"quit", is<Quit>()},
  };
  for (const Good& c : cases) {
    // The 7 is arbitrary; it only has to come back in the command, because later reports take
    // their line from there.
    auto cmd = parseLine(c.line, 7);
    // Must be an ASSERT, since the next lines read through cmd and an empty result has nothing to
    // read.
    ASSERT_TRUE(cmd) << c.line;
    EXPECT_EQ(cmd->line, 7) << c.line;
    EXPECT_TRUE(c.check(cmd->action)) << c.line;
  }
  // Blank lines and comments give no command, which is different from an error: nothing is thrown.
  EXPECT_FALSE(parseLine("   ", 1));
  EXPECT_FALSE(parseLine("#tap lobby/settingsBtn", 1));
}

TEST(ScriptParser, BadLinesSayWhatIsWrongAtTheirLine) {
  struct Bad {
    const char* line;
    const char* says;
  };
  // The whole word must be a plain decimal number. So 0x10 is refused although the C library would
  // read it as 16, 0.5e is refused for its unfinished exponent, and 1e999 because it is beyond a
  // double. Words left over after a complete command are errors too, and are quoted in the
  // message.
  const Bad cases[] = {
      {"fly away", "unknown command: fly"},
      {"display 1080x", "display is WIDTHxHEIGHT"},
      {"display 1080x1920px", "display is WIDTHxHEIGHT"},
      {"store balance", "too few words for store"},
      {"store balance lots", "not a store value: lots"},
      {"storefile damaged", "storefile damaged PATH"},
      {"random", "too few words for random"},
      {"random 0.5 1", "random values lie in [0, 1): 1"},
      {"seed -1", "seed takes a whole number"},
      {"clock tomorrow", "clock takes an ISO date and time"},
      {"clock 2026-12-23", "clock takes an ISO date and time"},
      {"clock 2026-12-23T10:00:00 sharp", "unexpected words after clock: sharp"},
      {"wait 3999 6", "unexpected words after wait: 6"},
      {"wait 0x10", "wait takes a finite number: 0x10"},
      {"restart please", "unexpected words after restart: please"},
      {"key back now", "unexpected words after key: now"},
      {"open gameOne twice", "unexpected words after open: twice"},
      {"nodialogs at all", "unexpected words after nodialogs: at all"},
      {"print store.balance now", "unexpected words after print: now"},
      {"store balance 0x10", "not a store value: 0x10"},
      {"store balance 1e999", "not a store value: 1e999"},
      {"random  0.5e", "random takes a finite number: 0.5e"},
      {"sound volume x 3", "sound length ASSET MS"},
      {"wait -1", "wait takes a time from now"},
      {"ads video end maybe", "unknown ads command"},
      {"tap 540 middle", "tap takes a finite number: middle"},
      {"tap 540 nan", "tap takes a finite number: nan"},
      {"tap 1 2 3", "tap PATH | tap X Y"},
      {"notify 1.5", "notify takes a whole number identifier"},
      {"expect @main", "a field is @object.name: @main"},
      {"expect lobby/settingsBtn", "a display property is needed after lobby/settingsBtn"},
      {"expect lobby/settingsBtn colour red", "unknown display property: colour"},
      {"expect log sound", "too few words for expect"},
      {"expect @main.aspect 1.7 ~wide", "not a number for tolerance: wide"},
      {"show settings 480", "show CLIP [X Y]"},
      {"show settings 480 inf", "show takes a finite number: inf"},
  };
  for (const Bad& c : cases) {
    try {
      // The bad line is the third, after a comment, so the expected 3 also proves that comment
      // lines are counted.
      parse(std::string("start\n# a comment\n") + c.line + "\nwait 100\n");
      // Reached only when nothing was thrown. It notes the failure and lets the loop go on to the
      // other lines.
      ADD_FAILURE() << c.line << " parsed";
    } catch (const ParseError& e) {
      EXPECT_EQ(e.line, 3) << c.line;
      // The message must begin with the expected words, so it carries no file or line of its own;
      // the line travels separately in e.line.
      EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << c.line << ": " << e.what();
    }
  }
}

// ---- Executor ----------------------------------------------------------------------------------

// An app with one button, under a clip that a test may hide.
class FakeApp : public App {
 public:
  // Builds the tree view, panel, button. Its path is fake/panel/okBtn: the view is found by its
  // class, the two below it by their names.
  FakeApp() : view_(std::make_shared<Clip>()), panel_(std::make_shared<Clip>()), button_(std::make_shared<Button>()) {
    view_->className = "fake";
    panel_->name = "panel";
    button_->name = "okBtn";
    // The handler keeps a bare pointer to this app, so the button must not be tapped once the app
    // is gone, even if someone still shares the button.
    button_->onTap = [this] { ++taps; };
    // The middle is 100 + 50 / 2 = 125 across and 200 + 50 / 2 = 225 down, the point that the test
    // of taps at a point aims for. Change both together.
    button_->bounds = Rect{100, 200, 50, 50};
    panel_->addChild(button_);
    view_->addChild(panel_);
  }
  DisplayPtr view() const override { return view_; }
  void activate() override { events.push_back("activate"); }
  void deactivate() override { events.push_back("deactivate"); }
  // Only Back is told apart; another key, such as menu, is recorded as plain "key".
  void key(Key k) override { events.push_back(k == Key::Back ? "back" : "key"); }
  // One screen is known, so open gameTen gets false, which the executor reports as a broken line.
  bool open(const std::string& screen) override { return screen == "gameOne"; }
  // An empty result means the field does not exist and breaks the script; it is not the same as a
  // field with an empty text.
  std::optional<std::string> field(const std::string& object, const std::string& name) const override {
    if (object == "main" && name == "taps") return std::to_string(taps);
    return std::nullopt;
  }
  DisplayPtr panel() const { return panel_; }
  int taps = 0;
  std::vector<std::string> events;

 private:
  DisplayPtr view_, panel_;
  std::shared_ptr<Button> button_;
};

// A device that plays in frames, like a window: a wait holds the script until time is advanced.
class FakeDevice : public Device {
 public:
  std::string name() const override { return "the fake device"; }
  // The executor asks this for the script's commands before it plays the first one, so a single
  // refused command keeps the whole script from starting.
  bool plays(const Action& a) const override { return !isOneOf<Restart, ExpectLog>(a); }
  Stage& stage() override { return *stage_; }
  // Null until start has run; commands that need the app are then refused with the message to use
  // start.
  App* app() override { return app_.get(); }
  ProfileStore& store() override { return store_; }
  // Must hand out the same object every time: a reseed through this reference has to reach the
  // source that appRandom points to.
  SeededRandom& random() override { return random_; }
  void setDisplay(int w, int h) override { stage_->setDeviceSize(w, h); }
  void lack(Lacks::Service) override { ++lacks; }
  void start() override {
    app_ = std::make_unique<FakeApp>();
    appRandom = &random_;  // what the app would hold in its services
    // Paths are searched from the stage root, so without this the app would exist but none of its
    // parts could be found.
    stage_->root()->addChild(app_->view());
  }
  // Only notes when the wait ends and returns at once; whoever drives the test has to advance the
  // clock.
  void wait(double ms) override { until_ = stage_->motion().now() + msToMicros(ms); }
  // The end itself no longer counts as waiting: a wait of 250 ms from 0 is over when the clock
  // reads exactly 250000 microseconds.
  bool waiting() const override { return stage_->motion().now() < until_; }
  void setClock(const DateTime&) override {}
  // Acts as if only a dialog with YES were open. Another label gets NoDialog, which fails the line
  // without stopping the script.
  Answer answerDialog(const std::string& label) override {
    return label == "YES" ? Answer::Answered : Answer::NoDialog;
  }
  void notify(int id) override { notified.push_back(id); }
  // Valid only after start, since before that there is no app to refer to.
  FakeApp& fake() { return static_cast<FakeApp&>(*app_); }

  Random* appRandom = nullptr;
  int lacks = 0;
  std::vector<int> notified;

 private:
  std::unique_ptr<Stage> stage_ = std::make_unique<Stage>();
  MemoryStore store_;
  SeededRandom random_;
  // Declared after the stage and the random source, so it is destroyed before them and the app
  // never outlives what it was given.
  std::unique_ptr<App> app_;
  // The stage clock is never below 0, so a new device is not waiting.
  Micros until_ = 0;
};

struct Played {
  Outcome outcome;
  std::string out;
};

// Plays a script to its end, moving the clock 100 ms each time a wait holds it. State stays in the
// device, so a second call continues with the app of the first. A text that does not parse throws
// out of here instead of giving an outcome.
Played runOn(FakeDevice& device, const std::string& text) {
  std::ostringstream out;
  Executor ex(parse(text), device, out, "fake.scn");
  // resume() returns true while a wait holds the script. The guard ends a script that never
  // finishes after 1000 steps, or 100 seconds of stage time, so longer waits do not fit in these
  // tests.
  for (int guard = 0; ex.resume() && guard < 1000; ++guard) device.stage().motion().advance(100);
  return {ex.outcome(), out.str()};
}

TEST(ScriptExecutor, ACommandTheDeviceDoesNotPlayRefusesTheWholeScript) {
  FakeDevice device;
  Played r = runOn(device, "start\nnotify 5\nrestart\n");
  EXPECT_EQ(r.outcome, Outcome::Broken);
  EXPECT_EQ(r.out, "fake.scn:3: the fake device does not play restart\n");
  EXPECT_EQ(device.app(), nullptr) << "nothing of the script played";
  FakeDevice other;
  EXPECT_EQ(runOn(other, "start\nexpect log sound play spinSnd\n").out,
            "fake.scn:2: the fake device does not play expect log\n");
}

TEST(ScriptExecutor, AWaitHoldsTheScriptUntilTheDeviceHasLetTheTimePass) {
  FakeDevice device;
  std::ostringstream out;
  Executor ex(parse("start\nwait 250\nnotify 1\n"), device, out, "fake.scn");
  // The first call plays start, begins the wait and stops there, so notify has not been reached.
  EXPECT_TRUE(ex.resume());
  EXPECT_TRUE(device.notified.empty());
  device.stage().motion().advance(200);
  // At 200 ms of 250 the wait still holds; resuming too early is harmless and plays nothing
  // further.
  EXPECT_TRUE(ex.resume());
  EXPECT_TRUE(device.notified.empty());
  device.stage().motion().advance(50);
  // 200 + 50 reaches the end exactly. The same call plays notify and returns false because the
  // script is finished.
  EXPECT_FALSE(ex.resume());
  EXPECT_EQ(device.notified, std::vector<int>{1});
  EXPECT_EQ(ex.outcome(), Outcome::Passed);
}

TEST(ScriptExecutor, FailuresGoOnAndBreaksStopAtTheirLine) {
  struct Case {
    const char* text;
    Outcome outcome;
    const char* out;
  };
  const Case cases[] = {
      {"start\nexpect @main.taps 1\nexpect @main.taps 0\n", Outcome::Failed, "fake.scn:2: expected 1, got 0\n"},
      {"start\ndialog NO\ndialog YES\n", Outcome::Failed,
       "fake.scn:2: expected an open dialog with NO, got no dialog\n"},
      {"tap fake/panel/okBtn\n", Outcome::Broken, "fake.scn:1: the app has not started (use start)\n"},
      {"start\nnoads\n", Outcome::Broken, "fake.scn:2: noads must come before start\n"},
      {"start\nstart\n", Outcome::Broken, "fake.scn:2: start must come before start\n"},
      {"start\nexpect @main.taps 1\ntap fake/nowhere\nexpect @main.taps 2\n", Outcome::Broken,
       "fake.scn:2: expected 1, got 0\nfake.scn:3: no such part: fake/nowhere\n"},
      {"start\nexpect @main.nothing 1\n", Outcome::Broken, "fake.scn:2: no such field: @main.nothing\n"},
      {"start\nopen gameTen\n", Outcome::Broken, "fake.scn:2: no such screen: gameTen\n"},
      {"start\nexpect fake/panel text x\n", Outcome::Broken, "fake.scn:2: fake/panel is not a text field\n"},
      {"start\nexpect fake/gone exists false\nprint fake/panel/okBtn visible\n", Outcome::Passed, "fake.scn:3: true\n"},
  };
  for (const Case& c : cases) {
    // A new device for each case, because an app left from the case before would make start break
    // and would hide the error of a missing start.
    FakeDevice device;
    Played r = runOn(device, c.text);
    EXPECT_EQ(r.outcome, c.outcome) << c.text;
    EXPECT_EQ(r.out, c.out) << c.text;
  }
}

// A tap reaches only a button the player can see: a hidden parent hides it too.
TEST(ScriptExecutor, TapsOnlyAShownButton) {
  FakeDevice device;
  EXPECT_EQ(runOn(device, "start\ntap fake/panel/okBtn\n").outcome, Outcome::Passed);
  EXPECT_EQ(device.fake().taps, 1);
  // Only the parent is hidden; the button's own flag stays as it was, so the executor has to look
  // at the whole chain above it.
  device.fake().panel()->visible = false;
  // No start here, as the app is already running. A tap on a hidden button, or on a part that is
  // no button, does nothing and still passes.
  EXPECT_EQ(runOn(device, "tap fake/panel/okBtn\ntap fake/panel\n").outcome, Outcome::Passed);
  EXPECT_EQ(device.fake().taps, 1);
}

// A tap at a point goes where a finger's would: the topmost shown button under it, else nowhere.
TEST(ScriptExecutor, ATapAtAPointTapsTheButtonUnderIt) {
  FakeDevice device;
  double onX = 0, onY = 0, besideX = 0, besideY = 0;
  // A tap with two numbers is given in device pixels, while the button's bounds are in canvas
  // units, so the points are converted first.
  device.stage().canvasToDevice().apply(125, 225, onX, onY);
  // beside it, out of the area a tap reaches it in (its 50 units grown to 120)
  device.stage().canvasToDevice().apply(200, 225, besideX, besideY);
  // to_string writes fixed decimals without an exponent, so the text is a number the parser takes.
  auto at = [](double x, double y) { return "tap " + std::to_string(x) + " " + std::to_string(y) + "\n"; };
  // Both taps pass but only the first counts: a tap that meets no button is no failure.
  EXPECT_EQ(runOn(device, "start\n" + at(onX, onY) + at(besideX, besideY)).outcome, Outcome::Passed);
  EXPECT_EQ(device.fake().taps, 1);
  device.fake().panel()->visible = false;
  EXPECT_EQ(runOn(device, at(onX, onY)).outcome, Outcome::Passed);
  EXPECT_EQ(device.fake().taps, 1);
  FakeDevice unstarted;
  // The coordinates come from the other device, which does not matter here, since the missing app
  // stops the line before any button is looked for.
  EXPECT_EQ(runOn(unstarted, at(onX, onY)).out, "fake.scn:1: the app has not started (use start)\n");
}

// Keys and the lifecycle go to the app through its contract, in script order.
TEST(ScriptExecutor, KeysAndLifecycleReachTheApp) {
  FakeDevice device;
  EXPECT_EQ(runOn(device, "start\nkey back\ndeactivate\nactivate\nkey menu\n").outcome, Outcome::Passed);
  // The order is part of the check: the events are compared as one list, with menu showing up as
  // "key".
  EXPECT_EQ(device.fake().events, (std::vector<std::string>{"back", "deactivate", "activate", "key"}));
}

// Seeding after start goes on in the source the app already holds: queued values first, then the
// new seed's sequence, and never another object in its place.
TEST(ScriptExecutor, ASeedAfterStartReseedsTheSourceTheAppHolds) {
  FakeDevice device;
  EXPECT_EQ(runOn(device, "start\nrandom 0.25\nseed 9\n").outcome, Outcome::Passed);
  // Stops the test if the pointer is null or leads to another object, because the draws below go
  // through it.
  ASSERT_EQ(device.appRandom, &device.random());
  // A separate source with the same seed supplies the expected sequence.
  SeededRandom nine(9);
  EXPECT_EQ(device.appRandom->next(), 0.25);
  // The second draw equals the first value of seed 9. So the seed did not drop the 0.25 queued
  // before it, and handing out that queued value used up nothing of the new sequence.
  EXPECT_EQ(device.appRandom->next(), nine.next());
}

}  // namespace
}  // namespace vm::script
