/*
 * Keeps a non-owning pointer to the current backend; while it is null, callers share one lazily
 * built headless backend.
 */
#include "platform/backend.h"

#include "platform/headless.h"

namespace {

Backend* installed = nullptr;

}  // namespace

Backend& CurrentBackend() {
  if (installed == nullptr) {
    static HeadlessBackend fallback(KeyScript{KeyScript::Trigger::kNever});
    return fallback;
  }
  return *installed;
}

void InstallBackend(Backend* backend) { installed = backend; }
