#pragma once
// The prize wheel: one spin per opening, twelve equally likely segments, the prize reported to the
// machine that opened it.
#include <memory>

#include "bonus/BonusHost.h"
#include "platform/Inspect.h"
#include "platform/art/ArtLibrary.h"

namespace vm {

class SpinWheel : public BonusPage, public std::enable_shared_from_this<SpinWheel> {
 public:
  static std::shared_ptr<SpinWheel> create(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art);
  DisplayPtr view() const override { return view_; }
  void inspect(Fields& f) const;
  std::optional<std::string> field(const std::string& name) const override;
  bool decided() const override { return spun_; }
  int winId() const { return winId_; }  // the segment drawn, 0 to 11

  void spinTheWheel();
  void spinOver();

 private:
  SpinWheel(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art);
  void meOnStage();
  std::weak_ptr<BonusHost> prnt_;
  int winId_ = 0;
  bool spun_ = false;
  DisplayPtr view_;
  ChannelPtr wheelChannel_;
};

}  // namespace vm
