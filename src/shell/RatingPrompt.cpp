/*
 * Puts the rating page over whatever is shown when the stored profile allows it, and turns a tap
 * on its buttons into a stored answer. The page pointer stays set after the page is removed, which
 * blocks a second showing.
 */
#include "shell/RatingPrompt.h"

#include "shell/BuildSettings.h"
#include "shell/Layout.h"

namespace vm {

void RatingPrompt::openRatePage() {
  ProfileStore& so = ctx_.profile();
  if (so.number("totalOpen").value_or(0) < 1 || ratePopUpPage_ || so.text("ratedStatus") == "rated") return;
  ratePopUpPage_ = ctx_.art.makeOrEmpty("ratePage");
  ratePopUpPage_->x = layout::kCentreX;
  ctx_.place(ratePopUpPage_);
  for (const char* name : {"laterBtn", "neverBtn", "reviewBtn"})
    if (auto b = ratePopUpPage_->childAs<Button>(name)) {
      std::string which = name;
      b->onTap = [this, which] { handleRate(which); };
    }
}

void RatingPrompt::handleRate(const std::string& button) {
  if (button == "reviewBtn")
    ctx_.services.urls->open(std::string(settings::kStoreHost) + "/store/apps/details?id=" + settings::kPackageId);
  // laterBtn stores nothing, so another run may ask again.
  if (button == "neverBtn" || button == "reviewBtn") {
    ctx_.profile().set("ratedStatus", std::string("rated"));
    ctx_.profile().flush();
  }
  if (ratePopUpPage_) ratePopUpPage_->removeFromParent();
}

}  // namespace vm
