#pragma once
// What every unit of the shell works with: the stage and its clock, the artwork, the services
// (whose store is the checked profile) and the app's root, on top of which screens are put.
#include "platform/art/ArtLibrary.h"
#include "platform/services/Services.h"
#include "platform/stage/Stage.h"

namespace vm {

struct ShellContext {
  Stage& stage;
  const ArtLibrary& art;
  const Services& services;
  DisplayObject& root;

  ProfileStore& profile() const { return *services.store; }
  Motion& motion() const { return stage.motion(); }
  void place(const DisplayPtr& screen) const { root.addChild(screen); }  // on top of everything shown
  // The stored balance, as every credit display shows it.
  std::int64_t balance() const;
  void showBalance(const DisplayPtr& screen, const std::string& path) const;
};

}  // namespace vm
