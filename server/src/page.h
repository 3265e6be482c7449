// The leaderboard page shown in the game's 770 x 1000 pixel web view: the
// top 100 all-time players and the requesting player's own row, plain HTML
// and CSS, no scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "board.h"

namespace vm::scores {

class PageRenderer {
 public:
  // `board` must be held under at least a shared lock. `balance` is the
  // balance the game put in the address; it is only shown to a player who
  // is not on the board yet.
  void render(const Board& board, std::string_view deviceId, std::int64_t balance, std::string& out);

 private:
  // The table of the top rows changes far less often than pages are asked
  // for, so it is kept and the player's own highlight is a CSS rule aimed
  // at the row's id.
  std::string topRows_;
  std::uint64_t topVersion_ = 0;
  bool haveTop_ = false;
};

}  // namespace vm::scores
