// SPDX-License-Identifier: GPL-3.0-or-later
#include "introtool/slot_load.h"

#include "hosts/headless/headless_host.h"
#include "platform/display.h"
#include "platform/process.h"
#include "resources/picture.h"

namespace {

// RunHeadless takes a plain function: the slot it loads.
ImageSlot slot_to_load = ImageSlot::kLogo;

void LoadOneSlot() {
  SetVideoMode(kModeGraphics);
  ClearScreenMemory();
  LoadPicture(slot_to_load);
  EndProgram(0);
}

}  // namespace

// The slot must be stored before RunHeadless, because LoadOneSlot takes no argument and reads
// slot_to_load instead. That variable is shared by the whole file, so two loads must not overlap.
int LoadSlotAsTheIntroDoes(const std::string& program_file, ImageSlot slot) {
  SetProgramPath(program_file);
  slot_to_load = slot;
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  return RunHeadless(host, LoadOneSlot);
}
