#pragma once
// Playing parsed scripts: the one executor and the device it plays against. A device is a front end
// that can play scripts (the headless test device, the desktop window, next the web page); it says
// which commands it cannot play, and the executor refuses a script holding one before playing any
// of it. What a command means is decided here, once; a device only supplies the primitives.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/script/Script.h"

namespace vm::script {

enum class Outcome { Passed = 0, Failed = 1, Broken = 2 };

class Device {
 public:
  virtual ~Device() = default;
  // "the desktop", for messages.
  virtual std::string name() const = 0;
  // False for the commands this device cannot play; the executor never hands it those.
  virtual bool plays(const Action& action) const = 0;

  virtual Stage& stage() = 0;
  virtual App* app() = 0;  // null until start
  virtual ProfileStore& store() = 0;
  // The random source the app draws from, for the whole life of the device: seeding it again
  // changes where its draws go on, never which object the app holds.
  virtual SeededRandom& random() = 0;

  // Before start.
  virtual void setDisplay(int width, int height) = 0;
  virtual void lack(Lacks::Service service) = 0;
  // Makes the app and puts it on the stage.
  virtual void start() = 0;
  // Lets `ms` of virtual time pass. A device that plays in frames only notes when the wait ends
  // and says it is waiting until then; the executor goes on when resumed after it.
  virtual void wait(double ms) = 0;
  virtual bool waiting() const { return false; }
  virtual void setClock(const DateTime& at) = 0;
  virtual bool open(const std::string& screen) { return app()->open(screen); }
  enum class Answer { Answered, NoSuchButton, NoDialog };
  virtual Answer answerDialog(const std::string& label) = 0;
  // A tap that reached a shown button (by its path or at a point); a device that records the
  // session sees it here before the button does.
  virtual void tap(const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at) {
    (void)at;
    button->tap();
  }
  virtual void notify(int id) = 0;

  // The primitives of the commands some devices cannot play; each device implements those it
  // plays. They are never called for a command that plays() refuses.
  virtual void restart();
  virtual void reportStoreFile(const StoreFile& report);
  virtual void setSoundLength(const std::string& asset, double ms);
  virtual void setAdReady(bool video, bool ready);
  virtual void dismissAd();
  virtual void endVideo(bool reward);
  // The service's log in call order; null when it logged nothing.
  virtual const std::vector<std::string>* log(const std::string& service) const;
  virtual void clearLogs();
  // Puts a clip of the artwork on top of everything; false when the artwork has no such clip.
  virtual bool show(const Show& show);
  virtual bool screenshot(const std::string& path);
  virtual void quit();
};

// Plays commands against a device. Failed expectations are written to `out` as
// "NAME:LINE: expected X, got Y" and play goes on; a command that cannot play (an unknown path,
// a command that needs the app before start) breaks the run at its line.
class Executor {
 public:
  Executor(std::vector<Command> commands, Device& device, std::ostream& out, std::string name);
  // Plays until the device waits, the script ends or breaks; false once there is nothing more.
  bool resume();
  bool done() const { return done_; }
  Outcome outcome() const { return outcome_; }

 private:
  void play(const Command& command);
  DisplayPtr resolve(const std::string& path);
  std::string value(const Target& what);
  App& needApp();
  void report(int line, const std::string& message);

  std::vector<Command> commands_;
  std::size_t next_ = 0;
  Device& device_;
  std::ostream& out_;
  std::string name_;
  bool done_ = false;
  Outcome outcome_ = Outcome::Passed;
};

// Parses and plays a whole script on a device that never waits across calls (waits run at once).
Outcome play(const std::string& text, Device& device, std::ostream& out, const std::string& name);

}  // namespace vm::script
