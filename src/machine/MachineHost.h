#pragma once
// What a machine screen needs of the shell that put it up (its `prnt`): the profile store, the
// services, the clock and the fields the shell shares with every machine. Kept narrow on purpose.
#include <memory>
#include <string>

#include "bonus/BonusHost.h"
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

class MachineHost {
 public:
  virtual ~MachineHost() = default;
  virtual ProfileStore& ddSo() = 0;
  virtual const Services& services() const = 0;
  virtual Stage& stage() = 0;
  virtual ShellShared& shared() = 0;

  // Services of the shell that the machine's controls and count end call.
  virtual void openSettingPage(bool showLobbyButton) = 0;
  virtual void changeSoundStatus() = 0;
  virtual void showLeaderBoard() = 0;
  virtual void loadInterAds() = 0;
  virtual void showInterAds() = 0;
  virtual void adForMini(bool show) = 0;
  virtual void displayIncentivizedAd(double before, double after, const std::shared_ptr<class MachineScreen>& m) = 0;
  virtual void openMessageBox() = 0;
  virtual void openRatePage() = 0;
};

}  // namespace vm
