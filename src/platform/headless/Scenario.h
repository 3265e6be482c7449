#pragma once
// The scenario runner: plays scenario files (one command per line) against an app on the headless
// device, in virtual time. It knows nothing of the game: the app is reached through ScenarioApp.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/HeadlessServices.h"
#include "platform/stage/Stage.h"

namespace vm::headless {

class ScenarioApp {
 public:
  virtual ~ScenarioApp() = default;
  // The app's root; the runner puts it on the stage.
  virtual DisplayPtr view() const = 0;
  // "@object.field": nullopt when the object or field does not exist.
  virtual std::optional<std::string> field(const std::string& object, const std::string& name) const = 0;
  // Opens a screen by its class name ("gameFive"); false when the app has no such screen.
  virtual bool open(const std::string& screen) = 0;
};

using AppFactory = std::function<std::unique_ptr<ScenarioApp>(Stage&, Services)>;

enum class Outcome { Passed = 0, Failed = 1, Broken = 2 };

class ScenarioRunner {
 public:
  explicit ScenarioRunner(AppFactory factory) : factory_(std::move(factory)) {}
  // Plays one file; failures and errors are written to `out` as "FILE:LINE: ...".
  Outcome runFile(const std::string& path, std::ostream& out);
  // Plays scenario text (the name is used in messages).
  Outcome runText(const std::string& text, const std::string& name, std::ostream& out);

 private:
  AppFactory factory_;
};

// The whole command line: plays every file, prints "N passed, N failed", returns the exit status.
int runScenarioFiles(int argc, char** argv, const AppFactory& factory);

// Pieces of the scenario language that other front ends playing scripts share.
namespace script {
std::vector<std::string> words(const std::string& line);
// A store value as scripts write it: a number, true/false, an ISO date-time, "text" or unset.
// Throws std::invalid_argument for anything else.
StoreValue parseStoreValue(const std::string& s);
// The numbers of the commands, checked: each throws std::invalid_argument saying what it takes.
// A time (wait, sound length) in milliseconds, from 0 up to a virtual week: longer runs of virtual
// time are no test's business, and beyond them the clock's microseconds would overflow.
constexpr double kLongestWaitMs = 7 * 24 * 3600 * 1000.0;
double timeMs(const std::string& s, const std::string& command);
double randomValue(const std::string& s);          // in [0, 1)
std::uint64_t seedValue(const std::string& s);     // decimal digits, 0 to 2^64 - 1
int notificationId(const std::string& s);          // a whole number that fits an int
// The topmost object under `node` whose class (or clip) name is `cls`, or null.
DisplayPtr topmostOfClass(const DisplayPtr& node, const std::string& cls);
}  // namespace script

// Canvas-independent text of a store value: shortest decimal numbers, true/false, ISO dates, unset.
std::string storeValueText(const StoreValue& v);

}  // namespace vm::headless
