#pragma once
// What a machine screen needs of the shell that put it up (its `prnt`): the profile store, the
// services, the clock and the fields the shell shares with every machine. Kept narrow on purpose.
#include <memory>
#include <string>

#include "ads/InterstitialSchedule.h"
#include "bonus/BonusHost.h"
#include "machine/SpinHistory.h"
#include "platform/services/Services.h"
#include "platform/stage/Stage.h"

namespace vm {

// Fields of the shell that the machines read and write directly.
struct ShellShared {
  std::string soundStatus = "on";  // this run's sound setting; not stored
  double realHeight = 0;           // canvas height of the open machine's control bar
  long long totalSpins = 0;        // count ends of this run over all machines
  bool doubleTimerActive = false;  // rewarded double time is running
};

// How a machine fits the display: tall displays (twice as high as wide, or more) stretch it
// vertically and lower its control bar.
struct ScreenFit {
  bool tall = false;
  double stretch = 1.15;      // the vertical stretch of a tall display
  double controlBarY = 1708;  // canvas y of the control bar (the shell's realHeight)
};

// What the machine's controls and count end ask of the shell.
class ShellEvents {
 public:
  virtual ~ShellEvents() = default;
  virtual void openSettingPage(bool showLobbyButton) = 0;
  virtual void changeSoundStatus() = 0;
  virtual void showLeaderBoard() = 0;
  virtual void displayIncentivizedAd(double before, double after, const std::shared_ptr<class MachineScreen>& m) = 0;
  virtual void openMessageBox() = 0;  // the "No Credits" gift
  virtual void openRatePage() = 0;
};

// What a machine screen reaches through its `prnt`: the profile, the services, the stage, the
// fields the shell shares with every machine, how the machine fits the display, the interstitial
// schedule it reports its moments to, the shell's events, and the record of spins that outlives
// each machine screen.
class MachineHost {
 public:
  virtual ~MachineHost() = default;
  virtual ProfileStore& ddSo() = 0;
  virtual const Services& services() const = 0;
  virtual Stage& stage() = 0;
  virtual ShellShared& shared() = 0;
  virtual ScreenFit screenFit() const = 0;
  virtual InterstitialSchedule& interstitials() = 0;
  virtual const InterstitialSchedule& interstitials() const = 0;
  virtual ShellEvents& events() = 0;
  virtual SpinHistory& history() = 0;
};

}  // namespace vm
