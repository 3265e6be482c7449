/*
 * Turns a running session into lines of the script language, and at the end into a script that
 * checks its own outcome. The wrapper classes sit between the app and its services: they note a
 * line or a value in the shared Recorder and pass the call on. Recorder stamps lines with the
 * stage clock as they arrive, while display, missing services, draws and sound lengths are kept
 * apart so that text() can write them first. RecordedServices::start has to run before the app
 * exists, because it notes the device, then the starting profile, and returns the wrapped
 * services.
 */
#include "platform/script/Recorder.h"

#include <sstream>

#include "platform/Text.h"

namespace vm::script {

// ---- Paths and times ------------------------------------------------------------------------

std::string pathOf(const DisplayPtr& root, const DisplayPtr& part) {
  // A button named "ok" inside "panel" on a screen of class Menu gives "Menu/panel/ok". The root
  // itself is never tried as the naming class, just as the search in resolvePath skips it.
  if (!root || !part) return "";
  // Each screen or pop-up above the part (nearest first) may name it: its class, then the
  // instance names below it. Only a path that finds this very part again will do.
  std::string below;
  for (const DisplayObject* at = part.get(); at && at != root.get(); at = at->parent()) {
    if (!at->className.empty()) {
      const std::string path = at->className + (below.empty() ? "" : "/" + below);
      // Another instance of the class, or a sibling with the same name, can make the path lead
      // elsewhere. The climb then goes on, as a class further out may still give a path that leads
      // here.
      if (resolvePath(root, path) == part) return path;
    }
    // Every longer path would have to pass through this name, so a missing name, or one holding
    // the separator, ends the search.
    if (at->name.empty() || at->name.find('/') != std::string::npos) return "";
    below = below.empty() ? at->name : at->name + "/" + below;
  }
  return "";
}

std::string msText(Micros us) {
  const bool negative = us < 0;
  // Negating in unsigned arithmetic keeps the most negative value from overflowing.
  const std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
  std::string s = std::to_string(u / 1000);
  if (std::uint64_t frac = u % 1000) {
    // Adding 1000 keeps the leading zeros: 50 becomes "1050", then "050", and "05" once the zeros
    // at the end go, so 50 us reads 0.05. The remainder is not zero here, so the trimming stops
    // before the text is empty.
    std::string f = std::to_string(1000 + frac).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

namespace {

// A store value as `store` writes it; nullopt for text that a line cannot hold.
std::optional<std::string> storeText(const StoreValue& v) {
  if (auto s = std::get_if<std::string>(&v)) {
    // parse() splits the script at line feeds, quotes or not, so such a text would be cut in two.
    if (s->find('\n') != std::string::npos || s->find('\r') != std::string::npos) return std::nullopt;
    // The quotes make parseStoreValue read the value as text even when it looks like "true" or
    // "12". It strips just the outer pair, so quotes inside need no escaping.
    return "\"" + *s + "\"";
  }
  return storeValueText(v);
}

// The value as `expect` compares it; nullopt when the line would read it otherwise (a text that
// holds what looks like a tolerance, or a written-out line break).
std::optional<std::string> expectText(const StoreValue& v) {
  auto s = std::get_if<std::string>(&v);
  if (!s) return storeValueText(v);
  if (s->find(" ~") != std::string::npos || s->find("\\n") != std::string::npos) return std::nullopt;
  std::string out;
  // A real line break is written as a backslash and an n, which unescape() in the parser turns
  // back.
  for (char c : *s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "\"" + out + "\"";
}

}  // namespace

// ---- The recorder ---------------------------------------------------------------------------

void Recorder::setDisplay(int width, int height) {
  device_.push_back("display " + std::to_string(width) + "x" + std::to_string(height));
}

// nameOf gives the very word that the parser accepts for this service, such as "noads".
void Recorder::lack(Lacks::Service service) { device_.push_back(nameOf(Lacks{service})); }

// The clock line goes among the timed events rather than the device lines, so a change in
// mid-session keeps its place. The parameter hides the method of the same name, hence this->.
void Recorder::setClock(const DateTime& at) { this->at("clock " + at.iso()); }

// The time is taken at the call, so a caller has to report an input when it happens and not later.
void Recorder::at(const std::string& line) { events_.push_back(Event{motion_.now(), line}); }

void Recorder::started(const ProfileStore& store) {
  for (const std::string& key : store.keys()) {
    const StoreValue v = store.get(key);
    // Remembered so that text() can expect "unset" for a key the session removed.
    startKeys_.insert(key);
    if (auto text = storeText(v))
      at("store " + key + " " + *text);
    else
      at("# " + key + " holds a line break, which a store line cannot: the replay starts without it");
  }
  at("start");
  started_ = true;
}

void Recorder::tap(const DisplayPtr& root, const std::shared_ptr<Button>& button,
                   std::optional<std::pair<double, double>> point) {
  // The path is looked up in the display tree as it stands now, so the call belongs before the
  // button acts and perhaps changes the screen. A path is preferred to the point, which is used
  // only when no path leads back to the button.
  const std::string path = pathOf(root, button);
  if (!path.empty())
    at("tap " + path);
  else if (point)
    at("tap " + shortestDecimal(point->first) + " " + shortestDecimal(point->second));
  else
    at("# a tap reached a part that no path names");
}

void Recorder::command(const std::string& line) { at(line); }

void Recorder::wrote(const std::string& key, const StoreValue& value) {
  if (!started_) return;  // the profile at the start holds it
  if (auto text = storeText(value)) at("store " + key + " " + *text);
}

std::string Recorder::text(const ProfileStore& store) const {
  std::ostringstream out;
  out << "# A recorded session: velmora-headless replays it to the same state and checks the profile.\n";
  for (const auto& line : device_) out << line << "\n";
  // The seed alone says it when every draw came from the seeded source as it started; otherwise
  // (a script queued values or seeded it again) the draws themselves come first.
  SeededRandom fresh(seed_);
  // A fresh source with the same seed is drawn once per recorded value and compared exactly. A
  // single difference makes all the draws be written out; with no draws the seed alone is enough.
  bool fromSeed = true;
  for (double v : draws_) fromSeed = fromSeed && fresh.next() == v;
  if (!fromSeed) {
    // Eight values go on a line, so ten draws make one line of eight and one of two.
    for (std::size_t i = 0; i < draws_.size(); i += 8) {
      out << "random";
      for (std::size_t j = i; j < draws_.size() && j < i + 8; ++j) out << " " << shortestDecimal(draws_[j]);
      out << "\n";
    }
  }
  out << "seed " << seed_ << "\n";
  for (const auto& [asset, ms] : soundLengths_) out << "sound length " << asset << " " << shortestDecimal(ms) << "\n";
  Micros now = 0;
  for (const Event& e : events_) {
    // Waits are the gaps between events, the first counted from zero: events at 1000000 and
    // 1016667 us give "wait 1000" and "wait 16.667". Events at the same moment get no wait between
    // them.
    if (e.at > now) out << "wait " << msText(e.at - now) << "\n";
    now = std::max(now, e.at);
    out << e.line << "\n";
  }
  // Time after the last input still counts, since timers may fire in it and change the profile
  // checked below.
  if (motion_.now() > now) out << "wait " << msText(motion_.now() - now) << "\n";
  if (!started_) return out.str();
  out << "# The profile as the session left it.\n";
  std::set<std::string> endKeys;
  for (const std::string& key : store.keys()) {
    endKeys.insert(key);
    const StoreValue v = store.get(key);
    // A replay draws a different secret, so a value equal to one is not checked. Its key is
    // already in endKeys, which keeps the loop below from expecting it unset.
    if (auto s = std::get_if<std::string>(&v); s && secrets_.count(*s)) continue;
    if (auto text = expectText(v)) out << "expect store." << key << " " << *text << "\n";
  }
  for (const std::string& key : startKeys_)
    if (!endKeys.count(key)) out << "expect store." << key << " unset\n";
  return out.str();
}

// ---- Services -------------------------------------------------------------------------------

double RecordingRandom::next() {
  const double v = inner_.next();
  recorder_.drew(v);
  return v;
}

ChannelPtr RecordingSound::play(const std::string& asset) {
  // A sound whose length is unknown leaves no line. Lengths are kept by asset, so playing the same
  // one again does not add a second line.
  if (auto ms = lengthOf_(asset)) recorder_.soundLength(asset, *ms);
  return inner_.play(asset);
}

std::string RecordingSecrets::randomHex(std::size_t bytes) {
  std::string s = inner_.randomHex(bytes);
  recorder_.keptSecret(s);
  return s;
}

void RecordingDialogs::yesNo(const std::string& title, const std::string& message, const std::string& yes,
                             const std::string& no, std::function<void(const std::string&)> done) {
  // The answer is noted before the callback runs, so whatever the callback brings about comes
  // after it in the script. The lambda holds `this`, so the wrapper must outlive an open dialog.
  inner_.yesNo(title, message, yes, no, [this, done = std::move(done)](const std::string& label) {
    recorder_.command("dialog " + label);
    if (done) done(label);
  });
}

void RecordingDialogs::confirm(const std::string& title, const std::string& message, const std::string& button,
                               std::function<void()> dismissed) {
  // This callback is told no label, so the button's text is copied into the lambda for use after
  // the call has returned.
  inner_.confirm(title, message, button, [this, button, dismissed = std::move(dismissed)] {
    recorder_.command("dialog " + button);
    if (dismissed) dismissed();
  });
}

RecordingNotifications::RecordingNotifications(Notifications& inner, Recorder& recorder) : inner_(inner) {
  // Takes over the inner service's callback and passes the notification to this object's own,
  // which is looked up on arrival and so may be set later. The lambda points at this object, which
  // must therefore stay where it was built.
  inner_.onNotification = [this, &recorder](int id) {
    recorder.command("notify " + std::to_string(id));
    if (onNotification) onNotification(id);
  };
}

RecordingAds::RecordingAds(TestAds& inner, Recorder& recorder) : inner_(inner) {
  inner_.onLoaded = [&recorder](bool video) { recorder.command(video ? "ads video ready" : "ads interstitial ready"); };
  inner_.onInterstitialDismissed = [this, &recorder] {
    recorder.command("ads dismiss");
    if (onInterstitialDismissed) onInterstitialDismissed();
  };
  inner_.onVideoStarted = [this] {
    // Cleared for each video, so that a reward from an earlier one does not mark this one as paid.
    rewarded_ = false;
    if (onVideoStarted) onVideoStarted();
  };
  inner_.onVideoReward = [this] {
    rewarded_ = true;
    if (onVideoReward) onVideoReward();
  };
  inner_.onVideoClosed = [this, &recorder] {
    // The reward came earlier through onVideoReward; only the close writes a line, so one video
    // gives one ending.
    recorder.command(rewarded_ ? "ads video end reward" : "ads video end close");
    if (onVideoClosed) onVideoClosed();
  };
}

void RecordingApp::activate() {
  // Noted before it is passed on, as are keys and opened screens, so that anything recorded while
  // the app reacts follows its cause.
  recorder_.command("activate");
  inner_->activate();
}

void RecordingApp::deactivate() {
  recorder_.command("deactivate");
  inner_->deactivate();
}

void RecordingApp::key(Key key) {
  recorder_.command(std::string("key ") + keyName(key));
  inner_->key(key);
}

bool RecordingApp::open(const std::string& screen) {
  recorder_.command("open " + screen);
  return inner_->open(screen);
}

// The wrappers keep references to the recorder and to the front end's services, so these must
// outlive this object.
RecordedServices::RecordedServices(Recorder& recorder, const Own& own)
    : recorder_(recorder),
      testAds_(own.ads),
      sound_(own.sound, recorder, own.soundLength),
      store_(own.store, recorder),
      random_(own.random, recorder),
      secrets_(own.secrets, recorder),
      dialogs_(own.dialogs, recorder),
      notifications_(own.notifications, recorder),
      ads_(own.ads, recorder) {}

Services RecordedServices::start(const Stage& stage, Services s) {
  recorder_.setDisplay(stage.deviceWidth(), stage.deviceHeight());
  using S = Lacks::Service;
  // A null service is noted and stays null below, so the app still finds it missing. The store
  // must not be null, as it is read here.
  if (!s.dialogs) recorder_.lack(S::Dialogs);
  if (!s.notifications) recorder_.lack(S::Notifications);
  if (!s.social) recorder_.lack(S::Social);
  if (!s.ads) recorder_.lack(S::Ads);
  if (!s.secrets) recorder_.lack(S::Secrets);
  recorder_.started(*s.store);
  // `s` is a copy, so the caller's own set is untouched. The store is deliberately left as it is:
  // the app writes to it directly, and only scripts go through scriptStore().
  s.sound = &sound_;
  s.random = &random_;
  if (s.secrets) s.secrets = &secrets_;
  if (s.dialogs) s.dialogs = &dialogs_;
  if (s.notifications) s.notifications = &notifications_;
  if (s.ads) s.ads = &ads_;
  return s;
}

void RecordedServices::tapped(const Stage& stage, const std::shared_ptr<Button>& button,
                              std::optional<std::pair<double, double>> at) {
  // The ad callbacks already record how an ad ended, so a tap on its card as well would put the
  // same ending in the script twice.
  if (!testAds_.owns(*button)) recorder_.tap(stage.root(), button, at);
}

}  // namespace vm::script
