#pragma once
// The player's profile as the game reads it: the device's store behind one check of the numbers.
// A number that no play can produce (a balance of 1e300, Inf or NaN, a level of 0, 2.5 or 1e15) reads as
// unset, so the default of its key applies wherever it is read: start-up, the lobby and every
// machine all read through here. Values play can produce, a negative balance among them, pass.
#include <functional>
#include <string>

#include "platform/services/Services.h"

namespace vm {

// Whether `v` is a value of `key` that play can produce; keys without a rule take any number.
bool playableNumber(const std::string& key, double v);

class Profile : public ProfileStore {
 public:
  // What the store found on opening is told at start-up; onBecameReadOnly is for what comes later.
  explicit Profile(ProfileStore& store) : store_(store), wasReadOnly_(store.notice().readOnly) {}
  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  std::vector<std::string> keys() const override { return store_.keys(); }
  void flush() override;
  StoreNotice notice() const override { return store_.notice(); }

  // After every write of the balance, whoever makes it (a machine's count, the hourly count-up).
  std::function<void()> onBalanceWritten;
  // Once, at the first flush after which the store can no longer keep the profile.
  std::function<void()> onBecameReadOnly;

 private:
  ProfileStore& store_;
  bool wasReadOnly_;
};

}  // namespace vm
