#pragma once
// The leaderboard: each opening posts the player's balance and level to the score server, then
// shows the server's page in a web view over a backdrop with a close button. Closing it (the close
// button, the backdrop or the back key) disposes of the web view.
#include <functional>
#include <string>

#include "platform/Inspect.h"
#include "shell/ShellContext.h"

namespace vm {

class Leaderboard {
 public:
  // closed runs after every closing, for the interstitial schedule.
  Leaderboard(const ShellContext& ctx, std::function<void()> closed);

  void showLeaderBoard();
  void removeLeaderBoard();
  void submitScore();
  bool leaderBoardOn() const { return leaderBoardOn_; }

  void inspect(Fields& f) const;  // leaderBoardOn

 private:
  std::string deviceKey();
  std::string deviceId() const;

  const ShellContext& ctx_;
  std::function<void()> closed_;
  bool leaderBoardOn_ = false;
  DisplayPtr leaderClose_, closeButtonMc_;
};

}  // namespace vm
