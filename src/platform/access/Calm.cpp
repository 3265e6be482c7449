/*
 * Decides between calm and full motion: a stored false overrides the system, and without either
 * source motion stays full.
 */
#include "platform/access/Calm.h"

namespace vm::access {

bool calmMotion(const ProfileStore& store, const Services& services) {
  if (auto chosen = store.flag(kCalmMotionKey)) return *chosen;
  return services.systemReducesMotion && services.systemReducesMotion();
}

}  // namespace vm::access
