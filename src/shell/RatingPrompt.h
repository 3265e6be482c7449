#pragma once
// The rating prompt: offered to a returning player at the first count on a machine screen, at
// most once a run, never again once the player has rated or declined for good.
#include <string>

#include "platform/Inspect.h"
#include "shell/ShellContext.h"

namespace vm {

class RatingPrompt {
 public:
  explicit RatingPrompt(const ShellContext& ctx) : ctx_(ctx) {}

  void openRatePage();
  void handleRate(const std::string& button);  // laterBtn, neverBtn or reviewBtn

  const DisplayPtr& page() const { return ratePopUpPage_; }
  void inspect(Fields& f) const { f("ratePopUpPage", ratePopUpPage_); }

 private:
  const ShellContext& ctx_;
  DisplayPtr ratePopUpPage_;  // kept once shown: the prompt is offered once per run
};

}  // namespace vm
