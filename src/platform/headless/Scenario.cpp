#include "platform/headless/Scenario.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"

namespace vm::headless {

namespace script {

std::optional<double> parseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    double v = std::stod(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

namespace {
double finiteNumber(const std::string& s, const std::string& command) {
  auto v = parseNumber(s);
  if (!v || !std::isfinite(*v)) throw std::invalid_argument(command + " takes a finite number: " + s);
  return *v;
}
}  // namespace

double timeMs(const std::string& s, const std::string& command) {
  const double ms = finiteNumber(s, command);
  if (ms < 0) throw std::invalid_argument(command + " takes a time from now, not " + s);
  if (ms > kLongestWaitMs)
    throw std::invalid_argument(command + " takes at most a virtual week, 604800000 ms, not " + s);
  return ms;
}

double randomValue(const std::string& s) {
  const double v = finiteNumber(s, "random");
  if (!(v >= 0 && v < 1)) throw std::invalid_argument("random values lie in [0, 1): " + s);
  return v;
}

std::uint64_t seedValue(const std::string& s) {
  const std::string what = "seed takes a whole number from 0 to 18446744073709551615: " + s;
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(what);
  try {
    return std::stoull(s);
  } catch (const std::out_of_range&) {
    throw std::invalid_argument(what);
  }
}

int notificationId(const std::string& s) {
  const double v = finiteNumber(s, "notify");
  if (std::floor(v) != v || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw std::invalid_argument("notify takes a whole number identifier: " + s);
  return static_cast<int>(v);
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

StoreValue parseStoreValue(const std::string& s) {
  if (s == "unset") return std::monostate{};
  if (s == "true") return true;
  if (s == "false") return false;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  if (auto n = parseNumber(s)) return *n;
  if (auto d = DateTime::parseIso(s)) return *d;
  throw std::invalid_argument("not a store value: " + s);
}

DisplayPtr topmostOfClass(const DisplayPtr& node, const std::string& cls) {
  const auto& kids = node->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (auto inner = topmostOfClass(*it, cls)) return inner;
    if ((*it)->className == cls) return *it;
  }
  return nullptr;
}

}  // namespace script

namespace {

using script::parseNumber;
using script::parseStoreValue;
using script::topmostOfClass;
using script::words;

// A scenario that cannot go on (bad syntax, unknown command or path).
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};


// The text after the first n words of a line, trimmed.
std::string restAfter(const std::string& line, int n) {
  std::size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return "";
    pos = line.find_first_of(" \t", pos);
    if (pos == std::string::npos) return "";
  }
  std::size_t start = line.find_first_not_of(" \t", pos);
  if (start == std::string::npos) return "";
  std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(start, end - start + 1);
}


// A checked number of a command; a number it does not take breaks the scenario.
template <class F>
auto checked(F read) {
  try {
    return read();
  } catch (const std::invalid_argument& e) {
    throw Broken(e.what());
  }
}

double parseNumberOrBreak(const std::string& s, const char* what) {
  auto v = parseNumber(s);
  if (!v) throw Broken(std::string("not a number for ") + what + ": " + s);
  return *v;
}


std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}


struct Session {
  explicit Session(const AppFactory& f) : factory(f), stage(std::make_unique<Stage>()), device(stage->motion()) {}
  const AppFactory& factory;
  std::unique_ptr<Stage> stage;
  Device device;
  std::unique_ptr<ScenarioApp> app;
  int width = 1080, height = 1920;

  void start() {
    stage->setDeviceSize(width, height);
    app = factory(*stage, device.services());
    stage->root()->addChild(app->view());
  }
  void stop() {
    // The app ends: its timers, tweens and screens go with it; the store and the clock stay.
    stage->motion().clear();
    while (!stage->root()->children().empty()) stage->root()->removeChild(stage->root()->children().back());
    app.reset();
  }
  void needApp() const {
    if (!app) throw Broken("the app has not started (use start)");
  }

  DisplayPtr resolve(const std::string& path) const {
    needApp();
    std::size_t slash = path.find('/');
    std::string cls = path.substr(0, slash);
    DisplayPtr screen = topmostOfClass(stage->root(), cls);
    if (!screen || slash == std::string::npos) return screen;
    return screen->find(path.substr(slash + 1));
  }

  // The printed value of what `expect` and `print` take; nullopt marks an unknown path or field.
  std::string value(const std::vector<std::string>& w, std::size_t& used) const {
    const std::string& what = w.at(1);
    used = 2;
    if (what.rfind("@", 0) == 0) {
      needApp();
      std::size_t dot = what.find('.');
      if (dot == std::string::npos) throw Broken("a field is @object.name: " + what);
      auto v = app->field(what.substr(1, dot - 1), what.substr(dot + 1));
      if (!v) throw Broken("no such field: " + what);
      return *v;
    }
    if (what.rfind("store.", 0) == 0) return storeValueText(device.store.get(what.substr(6)));
    if (what == "log" || what == "nolog") throw Broken("log takes a service and a text");
    if (w.size() < 3) throw Broken("a display property is needed after " + what);
    used = 3;
    const std::string& prop = w[2];
    DisplayPtr o = resolve(what);
    if (prop == "exists") return o ? "true" : "false";
    if (!o) throw Broken("no such part: " + what);
    auto num = [](double v) { return shortestDecimal(v); };
    if (prop == "text") {
      auto t = std::dynamic_pointer_cast<TextField>(o);
      if (!t) throw Broken(what + " is not a text field");
      return t->text;
    }
    if (prop == "frame" || prop == "label") {
      auto c = std::dynamic_pointer_cast<Clip>(o);
      if (!c) throw Broken(what + " is not a clip");
      return prop == "frame" ? num(c->currentFrame) : c->currentLabel();
    }
    if (prop == "visible") return o->visible ? "true" : "false";
    if (prop == "mouseEnabled") return o->mouseEnabled ? "true" : "false";
    if (prop == "alpha") return num(o->alpha);
    if (prop == "x") return num(o->x);
    if (prop == "y") return num(o->y);
    if (prop == "scaleX") return num(o->scaleX);
    if (prop == "scaleY") return num(o->scaleY);
    if (prop == "rotation") return num(o->rotation);
    throw Broken("unknown display property: " + prop);
  }
};

bool logHas(const Logs& logs, const std::string& service, const std::string& text) {
  auto it = logs.entries.find(service);
  if (it == logs.entries.end()) return false;
  for (const auto& e : it->second)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

std::string logDump(const Logs& logs, const std::string& service) {
  auto it = logs.entries.find(service);
  if (it == logs.entries.end() || it->second.empty()) return "(empty log)";
  std::string s;
  for (const auto& e : it->second) s += (s.empty() ? "" : "; ") + e;
  return s;
}

}  // namespace

std::string storeValueText(const StoreValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "unset";
  if (auto d = std::get_if<double>(&v)) return shortestDecimal(*d);
  if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::get<DateTime>(v).iso();
}

Outcome ScenarioRunner::runFile(const std::string& path, std::ostream& out) {
  std::ifstream in(path);
  if (!in) {
    out << path << ":0: cannot read the file\n";
    return Outcome::Broken;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return runText(ss.str(), path, out);
}

Outcome ScenarioRunner::runText(const std::string& text, const std::string& name, std::ostream& out) {
  Session s(factory_);
  bool failed = false;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  try {
    while (std::getline(lines, line)) {
      ++lineNo;
      auto w = words(line);
      if (w.empty() || w[0][0] == '#') continue;
      const std::string& cmd = w[0];
      auto need = [&](std::size_t n) {
        if (w.size() < n) throw Broken("too few words for " + cmd);
      };
      auto beforeStart = [&] {
        if (s.app) throw Broken(cmd + " must come before start");
      };
      if (cmd == "display") {
        need(2);
        beforeStart();
        int wd = 0, ht = 0;
        char x = 0;
        std::istringstream d(w[1]);
        if (!(d >> wd >> x >> ht) || x != 'x' || wd <= 0 || ht <= 0) throw Broken("display is WIDTHxHEIGHT");
        s.width = wd;
        s.height = ht;
      } else if (cmd == "store") {
        need(3);
        try {
          s.device.store.set(w[1], parseStoreValue(restAfter(line, 2)));
        } catch (const std::invalid_argument& e) {
          throw Broken(e.what());
        }
      } else if (cmd == "storefile") {
        // What the device's store reports of its file, as the real one would on opening or writing.
        need(2);
        StoreNotice& reported = s.device.store.reported;
        if (w[1] == "damaged" && w.size() == 3)
          reported.movedAside = w[2];
        else if (w[1] == "readonly" && w.size() == 2)
          reported.readOnly = true;
        else if (w[1] == "ok" && w.size() == 2)
          reported = StoreNotice{};
        else
          throw Broken("storefile damaged PATH | storefile readonly | storefile ok");
      } else if (cmd == "random") {
        need(2);
        for (std::size_t i = 1; i < w.size(); ++i) s.device.random.queue(checked([&] { return script::randomValue(w[i]); }));
      } else if (cmd == "seed") {
        need(2);
        s.device.random.seed(checked([&] { return script::seedValue(w[1]); }));
      } else if (cmd == "clock") {
        need(2);
        auto t = DateTime::parseIso(w[1]);
        if (!t) throw Broken("clock takes an ISO date-time: " + w[1]);
        s.device.clock.set(*t);
      } else if (cmd == "nodialogs" || cmd == "nonotifications" || cmd == "nosocial" || cmd == "noads" ||
                 cmd == "nosecrets") {
        beforeStart();
        (cmd == "nodialogs"         ? s.device.hasDialogs
         : cmd == "nonotifications" ? s.device.hasNotifications
         : cmd == "nosocial"        ? s.device.hasSocial
         : cmd == "noads"           ? s.device.hasAds
                                    : s.device.hasSecrets) = false;
      } else if (cmd == "sound") {
        // sound length ASSET MS: how long a sound plays before its end notice
        need(4);
        if (w[1] != "length") throw Broken("sound length ASSET MS");
        s.device.sound.lengthsMs[w[2]] = checked([&] { return script::timeMs(w[3], "sound length"); });
      } else if (cmd == "start") {
        beforeStart();
        s.start();
      } else if (cmd == "restart") {
        s.needApp();
        s.stop();
        s.start();
      } else if (cmd == "open") {
        need(2);
        s.needApp();
        if (!s.app->open(w[1])) throw Broken("no such screen: " + w[1]);
      } else if (cmd == "wait") {
        need(2);
        s.stage->motion().advance(checked([&] { return script::timeMs(w[1], "wait"); }));
      } else if (cmd == "tap") {
        need(2);
        DisplayPtr o = s.resolve(w[1]);
        if (!o) throw Broken("no such part: " + w[1]);
        auto b = std::dynamic_pointer_cast<Button>(o);
        bool shown = true;
        for (const DisplayObject* p = o.get(); p; p = p->parent()) shown = shown && p->visible;
        if (b && shown && o->onStage()) b->tap();
      } else if (cmd == "key") {
        need(2);
        s.needApp();
        Key k = w[1] == "back" ? Key::Back : w[1] == "menu" ? Key::Menu : Key::Other;
        if (s.device.lifecycle.onKey) s.device.lifecycle.onKey(k);
      } else if (cmd == "deactivate" || cmd == "activate") {
        s.needApp();
        auto& fn = cmd == "activate" ? s.device.lifecycle.onActivate : s.device.lifecycle.onDeactivate;
        if (fn) fn();
      } else if (cmd == "ads") {
        need(2);
        auto& ads = s.device.ads;
        if (w[1] == "interstitial" && w.size() == 3 && (w[2] == "ready" || w[2] == "none"))
          ads.setInterstitialReady(w[2] == "ready");
        else if (w[1] == "video" && w.size() == 3 && (w[2] == "ready" || w[2] == "none"))
          ads.setVideoReady(w[2] == "ready");
        else if (w[1] == "dismiss" && w.size() == 2)
          ads.dismiss();
        else if (w[1] == "video" && w.size() == 4 && w[2] == "end" && (w[3] == "reward" || w[3] == "close"))
          ads.endVideo(w[3] == "reward");
        else
          throw Broken("unknown ads command");
      } else if (cmd == "dialog") {
        need(2);
        std::string label = restAfter(line, 1);
        if (!s.device.dialogs.answer(label)) {
          out << name << ":" << lineNo << ": expected an open dialog with " << label << ", got "
              << (s.device.dialogs.isOpen() ? "no such button" : "no dialog") << "\n";
          failed = true;
        }
      } else if (cmd == "notify") {
        need(2);
        s.needApp();
        auto& n = s.device.notifications;
        const int id = checked([&] { return script::notificationId(w[1]); });
        if (s.device.hasNotifications && n.onNotification) n.onNotification(id);
      } else if (cmd == "clearlog") {
        s.device.logs.clear();
      } else if (cmd == "expect" || cmd == "print") {
        need(2);
        if (w[1] == "log" || w[1] == "nolog") {
          need(4);
          std::string text = restAfter(line, 3);
          bool has = logHas(s.device.logs, w[2], text);
          if (cmd == "print") {
            out << name << ":" << lineNo << ": " << w[2] << " log: " << logDump(s.device.logs, w[2]) << "\n";
          } else if (has != (w[1] == "log")) {
            out << name << ":" << lineNo << ": expected " << (has ? "no " : "") << w[2] << " log entry with \""
                << text << "\", got " << logDump(s.device.logs, w[2]) << "\n";
            failed = true;
          }
          continue;
        }
        std::size_t used = 0;
        std::string got = s.value(w, used);
        if (cmd == "print") {
          out << name << ":" << lineNo << ": " << escape(got) << "\n";
          continue;
        }
        std::string want = unescape(restAfter(line, static_cast<int>(used)));
        // Quotes keep what trimming would lose: "ends with a space ".
        if (want.size() >= 2 && want.front() == '"' && want.back() == '"') want = want.substr(1, want.size() - 2);
        bool ok;
        auto tildeAt = want.rfind(" ~");
        if (tildeAt != std::string::npos) {
          double tol = parseNumberOrBreak(want.substr(tildeAt + 2), "tolerance");
          double wantNum = parseNumberOrBreak(want.substr(0, tildeAt), "expected value");
          auto gotNum = parseNumber(got);
          ok = gotNum && std::fabs(*gotNum - wantNum) <= tol;
        } else {
          ok = got == want;
        }
        if (!ok) {
          out << name << ":" << lineNo << ": expected " << escape(want) << ", got " << escape(got) << "\n";
          failed = true;
        }
      } else {
        throw Broken("unknown command: " + cmd);
      }
    }
  } catch (const Broken& e) {
    out << name << ":" << lineNo << ": " << e.what() << "\n";
    if (s.app) s.stop();
    return Outcome::Broken;
  } catch (const std::exception& e) {
    out << name << ":" << lineNo << ": the app failed: " << e.what() << "\n";
    if (s.app) s.stop();
    return Outcome::Broken;
  }
  if (s.app) s.stop();
  return failed ? Outcome::Failed : Outcome::Passed;
}

int runScenarioFiles(int argc, char** argv, const AppFactory& factory) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " FILE...\n";
    return 2;
  }
  ScenarioRunner runner(factory);
  int passed = 0, failedFiles = 0;
  Outcome worst = Outcome::Passed;
  for (int i = 1; i < argc; ++i) {
    Outcome o = runner.runFile(argv[i], std::cout);
    if (o == Outcome::Passed)
      ++passed;
    else
      ++failedFiles;
    if (static_cast<int>(o) > static_cast<int>(worst)) worst = o;
  }
  std::cout << passed << " passed, " << failedFiles << " failed\n";
  return static_cast<int>(worst);
}

}  // namespace vm::headless
