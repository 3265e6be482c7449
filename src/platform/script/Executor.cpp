/*
 * Plays a parsed script against a Device, one command at a time, and reports problems as text
 * lines on a stream. The free play() parses the text and drives an Executor to its end; a caller
 * with its own loop can instead call resume() again and again, and each call runs commands until
 * the device is waiting or the script is over. Checks read the app, store, stage or logs back as
 * text and compare. A missed expectation marks the run Failed and lets it go on, while a command
 * that cannot be carried out, or an exception from the app, marks it Broken and ends it.
 */
#include "platform/script/Executor.h"

#include <cmath>
#include <ostream>
#include <stdexcept>

#include "platform/Text.h"

namespace vm::script {

namespace {

// A command that cannot play where the script asks for it.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws a logic_error rather than Broken, so resume() words it as a failure of the app. The
// constructor's plays() check is what normally keeps a script from getting this far.
[[noreturn]] void notPlayed(const char* what) { throw std::logic_error(std::string(what) + " is not played here"); }

// Keeps a report on one line: a value of two lines, a and b, prints as a\nb. Backslashes already
// in the text are not doubled, so the result is for reading, not for parsing back.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

std::string logText(const std::vector<std::string>* entries) {
  if (!entries || entries->empty()) return "(empty log)";
  std::string s;
  for (const auto& e : *entries) s += (s.empty() ? "" : "; ") + e;
  return s;
}

// A null log counts as one without entries. An empty text is found in any entry, so it asks
// whether the log has entries at all.
bool logHas(const std::vector<std::string>* entries, const std::string& text) {
  if (!entries) return false;
  for (const auto& e : *entries)
    if (e.find(text) != std::string::npos) return true;
  return false;
}

// Joins several lambdas into one callable for std::visit. An alternative of the variant that no
// lambda accepts is a compile error, so a new command or target must get its handler here.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// These defaults let a device override just the commands it supports. Those with a result need no
// return statement because notPlayed() never returns.
void Device::restart() { notPlayed("restart"); }
void Device::reportStoreFile(const StoreFile&) { notPlayed("storefile"); }
void Device::setSoundLength(const std::string&, double) { notPlayed("sound length"); }
void Device::setAdReady(bool, bool) { notPlayed("ads ready"); }
void Device::dismissAd() { notPlayed("ads dismiss"); }
void Device::endVideo(bool) { notPlayed("ads video end"); }
const std::vector<std::string>* Device::log(const std::string&) const { notPlayed("log"); }
void Device::clearLogs() { notPlayed("clearlog"); }
bool Device::show(const Show&) { notPlayed("show"); }
bool Device::screenshot(const std::string&) { notPlayed("screenshot"); }
void Device::quit() { notPlayed("quit"); }

Executor::Executor(std::vector<Command> commands, Device& device, std::ostream& out, std::string name)
    : commands_(std::move(commands)), device_(device), out_(out), name_(std::move(name)) {
  // A script the device cannot play whole is refused before any of it plays: half a run on a
  // device is no test of anything.
  for (const Command& c : commands_) {
    if (!device_.plays(c.action)) {
      report(c.line, device_.name() + " does not play " + nameOf(c.action));
      outcome_ = Outcome::Broken;
      // With done_ set, resume() returns false at once, and the caller finds Broken as the
      // outcome.
      done_ = true;
      return;
    }
  }
}

void Executor::report(int line, const std::string& message) { out_ << name_ << ":" << line << ": " << message << "\n"; }

// Returns true while the script is not over, which includes a stop for a waiting device; call it
// again later to go on. A script that ends with a wait therefore needs one more call after the
// wait to finish.
bool Executor::resume() {
  while (!done_ && !device_.waiting()) {
    if (next_ >= commands_.size()) {
      done_ = true;
      break;
    }
    // The position moves on before the command plays, so one that starts a wait is not played
    // again by the next call.
    const Command& c = commands_[next_++];
    try {
      play(c);
    } catch (const Broken& e) {
      report(c.line, e.what());
      outcome_ = Outcome::Broken;
      done_ = true;
    } catch (const std::exception& e) {
      report(c.line, std::string("the app failed: ") + e.what());
      outcome_ = Outcome::Broken;
      done_ = true;
    }
  }
  return !done_;
}

App& Executor::needApp() {
  App* app = device_.app();
  if (!app) throw Broken("the app has not started (use start)");
  return *app;
}

// Null means there is no such part. The callers decide what that means: an "exists" check reads it
// as false, the others break the run.
DisplayPtr Executor::resolve(const std::string& path) {
  needApp();
  return resolvePath(device_.stage().root(), path);
}

// Everything is turned into text, numbers in their shortest decimal form, so that expect and print
// share one path. Whatever cannot be read throws Broken instead of giving an empty value.
std::string Executor::value(const Target& what) {
  return std::visit(Overloaded{
                        [&](const Field& f) -> std::string {
                          auto v = needApp().field(f.object, f.name);
                          if (!v) throw Broken("no such field: @" + f.object + "." + f.name);
                          return *v;
                        },
                        [&](const StoreKey& k) -> std::string { return storeValueText(device_.store().get(k.key)); },
                        [&](const PartProperty& p) -> std::string {
                          DisplayPtr o = resolve(p.path);
                          const std::string& prop = p.property;
                          // Must come before the null check below, as this is the one property a
                          // missing part has.
                          if (prop == "exists") return o ? "true" : "false";
                          if (!o) throw Broken("no such part: " + p.path);
                          auto num = [](double v) { return shortestDecimal(v); };
                          if (prop == "text") {
                            auto t = std::dynamic_pointer_cast<TextField>(o);
                            if (!t) throw Broken(p.path + " is not a text field");
                            return t->text;
                          }
                          if (prop == "frame" || prop == "label") {
                            auto c = std::dynamic_pointer_cast<Clip>(o);
                            if (!c) throw Broken(p.path + " is not a clip");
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
                        },
                    },
                    what);
}

void Executor::play(const Command& command) {
  const int line = command.line;
  auto beforeStart = [&](const char* what) {
    if (device_.app()) throw Broken(std::string(what) + " must come before start");
  };
  // Reports and lets the script continue, so one run can show several failed expectations.
  auto fail = [&](const std::string& message) {
    report(line, message);
    if (outcome_ == Outcome::Passed) outcome_ = Outcome::Failed;
  };
  std::visit(Overloaded{
                 [&](const Display& d) {
                   beforeStart("display");
                   device_.setDisplay(d.width, d.height);
                 },
                 [&](const WriteStore& s) { device_.store().set(s.key, s.value); },
                 [&](const StoreFile& s) { device_.reportStoreFile(s); },
                 [&](const QueueRandom& r) {
                   for (double v : r.values) device_.random().queue(v);
                 },
                 [&](const Seed& s) { device_.random().seed(s.seed); },
                 [&](const SetClock& c) { device_.setClock(c.at); },
                 [&](const Lacks& l) {
                   // The pointer is used only during this call, while a temporary string from
                   // nameOf() is still alive.
                   beforeStart(nameOf(l).c_str());
                   device_.lack(l.service);
                 },
                 [&](const SoundLength& s) { device_.setSoundLength(s.asset, s.ms); },
                 [&](const Start&) {
                   beforeStart("start");
                   device_.start();
                 },
                 [&](const Restart&) {
                   needApp();
                   device_.restart();
                 },
                 [&](const Open& o) {
                   needApp();
                   if (!device_.open(o.screen)) throw Broken("no such screen: " + o.screen);
                 },
                 [&](const Wait& w) { device_.wait(w.ms); },
                 [&](const Tap& t) {
                   DisplayPtr o = resolve(t.path);
                   if (!o) throw Broken("no such part: " + t.path);
                   // A part the player cannot see cannot be tapped, whatever its own flags say.
                   auto b = std::dynamic_pointer_cast<Button>(o);
                   bool shown = true;
                   // Visibility counts along the whole chain: one hidden ancestor is enough to
                   // hide the part.
                   for (const DisplayObject* p = o.get(); p; p = p->parent()) shown = shown && p->visible;
                   // A part that is hidden, off the stage or not a button swallows the tap without
                   // a report; only a later expect can notice that nothing happened.
                   if (b && shown && o->onStage()) device_.tap(b, std::nullopt);
                 },
                 [&](const TapAt& t) {
                   needApp();
                   // As a finger does: the topmost shown, enabled button under the point, if any.
                   if (auto b = device_.stage().hitTest(t.x, t.y)) device_.tap(b, std::make_pair(t.x, t.y));
                 },
                 [&](const PressKey& k) { needApp().key(k.key); },
                 [&](const Lifecycle& l) {
                   App& app = needApp();
                   if (l.active)
                     app.activate();
                   else
                     app.deactivate();
                 },
                 [&](const AdReady& a) { device_.setAdReady(a.video, a.ready); },
                 [&](const AdDismiss&) { device_.dismissAd(); },
                 [&](const AdVideoEnd& a) { device_.endVideo(a.reward); },
                 [&](const Notify& n) {
                   needApp();
                   device_.notify(n.id);
                 },
                 [&](const AnswerDialog& d) {
                   const Device::Answer a = device_.answerDialog(d.label);
                   if (a != Device::Answer::Answered)
                     fail("expected an open dialog with " + d.label + ", got " +
                          (a == Device::Answer::NoSuchButton ? "no such button" : "no dialog"));
                 },
                 [&](const ClearLog&) { device_.clearLogs(); },
                 [&](const Expect& e) {
                   const std::string got = value(e.what);
                   // With a tolerance the text must parse as a number, and the limit itself
                   // passes: for 10 within 0.5, "10.5" is accepted, while "10.6" or "ten" fails.
                   // Without one the texts must match exactly.
                   const bool ok = e.near ? [&] {
              auto n = parseNumber(got);
              return n && std::fabs(*n - e.near->value) <= e.near->tolerance;
            }()
                                   : got == e.want;
                   if (!ok) fail("expected " + escape(e.want) + ", got " + escape(got));
                 },
                 [&](const ExpectLog& e) {
                   const auto* entries = device_.log(e.service);
                   const bool has = logHas(entries, e.text);
                   // Fails both ways round: an entry that is missing, or one that is there when
                   // the script wants none. A null log satisfies the second kind.
                   if (has != e.present)
                     fail(std::string("expected ") + (has ? "no " : "") + e.service + " log entry with \"" + e.text +
                          "\", got " + logText(entries));
                 },
                 [&](const Print& p) { report(line, escape(value(p.what))); },
                 [&](const PrintLog& p) { report(line, p.service + " log: " + logText(device_.log(p.service))); },
                 [&](const Show& s) {
                   needApp();
                   if (!device_.show(s)) throw Broken("no such clip: " + s.clip);
                 },
                 [&](const Hide& h) {
                   needApp();
                   // Hiding a clip that is not up does nothing, whereas showing an unknown one
                   // breaks the run.
                   if (auto o = topmostOfClass(device_.stage().root(), h.clip)) o->removeFromParent();
                 },
                 [&](const Screenshot& s) {
                   if (!device_.screenshot(s.path)) fail("cannot write the screenshot " + s.path);
                 },
                 [&](const Quit&) {
                   device_.quit();
                   // Commands after quit never play, and the outcome stays what the expectations
                   // so far have made it.
                   done_ = true;
                 },
             },
             command.action);
}

Outcome play(const std::string& text, Device& device, std::ostream& out, const std::string& name) {
  std::vector<Command> commands;
  try {
    commands = parse(text);
  } catch (const ParseError& e) {
    out << name << ":" << e.line << ": " << e.what() << "\n";
    // The whole text is parsed before the Executor exists, so a syntax error on the last line
    // still means that nothing has played.
    return Outcome::Broken;
  }
  Executor run(std::move(commands), device, out, name);
  // The body is empty because nothing here passes the time: this suits a device whose wait() is
  // over when it returns. While waiting() stays true, resume() returns true without playing
  // anything and the loop keeps asking.
  while (run.resume()) {
  }
  return run.outcome();
}

}  // namespace vm::script
