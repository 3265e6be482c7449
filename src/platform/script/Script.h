#pragma once
// The scenario language: scripts of one command per line that set up a device, play the app in
// virtual time and check what it shows (tests/scenarios/README.md lists the commands). This folder
// parses a script into typed commands (here) and plays them against a device (Executor.h); every
// front end that plays scripts implements the device. It knows nothing of the game: the app is
// reached through the app contract (platform/App.h).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "platform/services/Services.h"
#include "platform/stage/DisplayObject.h"

namespace vm::script {

// ---- The commands, one type each -------------------------------------------------------------
struct Display {
  static constexpr const char* name = "display";
  int width = 0, height = 0;
};
struct WriteStore {
  static constexpr const char* name = "store";
  std::string key;
  StoreValue value;
};
struct StoreFile {
  static constexpr const char* name = "storefile";
  enum class Report { Damaged, ReadOnly, Ok } report = Report::Ok;
  std::string movedAside;  // Damaged: where the store kept the unreadable file
};
struct QueueRandom {
  static constexpr const char* name = "random";
  std::vector<double> values;
};
struct Seed {
  static constexpr const char* name = "seed";
  std::uint64_t seed = 1;
};
struct SetClock {
  static constexpr const char* name = "clock";
  DateTime at;
};
struct Lacks {  // nodialogs, nonotifications, nosocial, noads, nosecrets
  static constexpr const char* name = "nodialogs";
  enum class Service { Dialogs, Notifications, Social, Ads, Secrets } service = Service::Dialogs;
};
struct SoundLength {
  static constexpr const char* name = "sound length";
  std::string asset;
  double ms = 0;
};
struct Start {
  static constexpr const char* name = "start";
};
struct Restart {
  static constexpr const char* name = "restart";
};
struct Open {
  static constexpr const char* name = "open";
  std::string screen;
};
struct Wait {
  static constexpr const char* name = "wait";
  double ms = 0;
};
struct Tap {
  static constexpr const char* name = "tap";
  std::string path;
};
// A tap where the player's finger was, in device pixels: for a part the paths cannot tell apart.
struct TapAt {
  static constexpr const char* name = "tap";
  double x = 0, y = 0;
};
struct PressKey {
  static constexpr const char* name = "key";
  Key key = Key::Other;
};
struct Lifecycle {  // activate, deactivate
  static constexpr const char* name = "activate";
  bool active = true;
};
struct AdReady {  // ads interstitial|video ready|none
  static constexpr const char* name = "ads interstitial|video";
  bool video = false;
  bool ready = false;
};
struct AdDismiss {
  static constexpr const char* name = "ads dismiss";
};
struct AdVideoEnd {
  static constexpr const char* name = "ads video end";
  bool reward = false;
};
struct Notify {
  static constexpr const char* name = "notify";
  int id = 0;
};
struct AnswerDialog {
  static constexpr const char* name = "dialog";
  std::string label;
};
struct ClearLog {
  static constexpr const char* name = "clearlog";
};

// What `expect` and `print` read.
struct PartProperty {
  std::string path, property;
};
struct Field {
  std::string object, name;
};
struct StoreKey {
  std::string key;
};
using Target = std::variant<PartProperty, Field, StoreKey>;

struct Expect {
  static constexpr const char* name = "expect";
  Target what;
  std::string want;  // unescaped, quotes taken off
  // "VALUE ~TOL": a number compared within the tolerance.
  struct Near {
    double value, tolerance;
  };
  std::optional<Near> near;
};
struct ExpectLog {
  static constexpr const char* name = "expect log";
  std::string service, text;
  bool present = true;  // log; nolog: false
};
struct Print {
  static constexpr const char* name = "print";
  Target what;
};
struct PrintLog {
  static constexpr const char* name = "print log";
  std::string service;
};

// A window's own commands, for pictures of the game.
struct Show {
  static constexpr const char* name = "show";
  std::string clip;
  double x = 480, y = 0;  // where the game puts its screens and pop-ups
};
struct Hide {
  static constexpr const char* name = "hide";
  std::string clip;
};
struct Screenshot {
  static constexpr const char* name = "screenshot";
  std::string path;
};
struct Quit {
  static constexpr const char* name = "quit";
};

using Action =
    std::variant<Display, WriteStore, StoreFile, QueueRandom, Seed, SetClock, Lacks, SoundLength, Start, Restart, Open,
                 Wait, Tap, TapAt, PressKey, Lifecycle, AdReady, AdDismiss, AdVideoEnd, Notify, AnswerDialog, ClearLog,
                 Expect, ExpectLog, Print, PrintLog, Show, Hide, Screenshot, Quit>;

struct Command {
  int line = 0;  // counted from 1
  Action action;
};

// The command's name as scripts write it ("ads video end", "nodialogs").
std::string nameOf(const Action& action);

template <class... T>
bool isOneOf(const Action& action) {
  return (std::holds_alternative<T>(action) || ...);
}

// ---- Parsing ---------------------------------------------------------------------------------
// A line that is not a command of the language, or a number a command does not take.
struct ParseError : std::runtime_error {
  ParseError(int line, const std::string& what) : std::runtime_error(what), line(line) {}
  int line;
};

// Words are separated by blanks (spaces, tabs; a carriage return ending the line is one too). A
// text that runs to the end of the line (a store value, a dialog label, an expected value, a log
// text) keeps the blanks inside it and loses those at its ends. Blank lines and lines whose first
// word starts with # are skipped.
std::vector<std::string> words(const std::string& line);
// One line; nullopt for a blank or comment line. Throws ParseError.
std::optional<Command> parseLine(const std::string& line, int lineNo);
// A whole script; throws ParseError at its first bad line.
std::vector<Command> parse(const std::string& text);

// The checked values of the commands; each throws std::invalid_argument saying what it takes.
// A store value as scripts write it: a number, true/false, an ISO date-time, "text" or unset.
StoreValue parseStoreValue(const std::string& s);
// A time (wait, sound length) in milliseconds, from 0 up to a virtual week: longer runs of virtual
// time are no test's business, and beyond them the clock's microseconds would overflow.
constexpr double kLongestWaitMs = 7 * 24 * 3600 * 1000.0;
double timeMs(const std::string& s, const std::string& command);
double randomValue(const std::string& s);       // in [0, 1)
std::uint64_t seedValue(const std::string& s);  // decimal digits, 0 to 2^64 - 1
int notificationId(const std::string& s);       // a whole number that fits an int
std::optional<double> parseNumber(const std::string& s);

// ---- Reading what the device shows -----------------------------------------------------------
// Canvas-independent text of a store value: shortest decimal numbers, true/false, ISO dates, unset.
std::string storeValueText(const StoreValue& v);
// The topmost object under `node` whose class (or clip) name is `cls`, or null.
DisplayPtr topmostOfClass(const DisplayPtr& node, const std::string& cls);
// The part a path names ("gameFive/buttonCont/spinBtn": the topmost screen of that class under
// the root, then instance names), or null.
DisplayPtr resolvePath(const DisplayPtr& root, const std::string& path);

}  // namespace vm::script
