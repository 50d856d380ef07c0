// SPDX-License-Identifier: GPL-3.0-or-later
// The farewell screen: the farewell picture (its load clears the screen), the group's contact and
// recruiting lines (the group's texts) typed over it, held for five seconds. The keyboard is not looked at.
#include "screens/farewell.h"

#include "content/group_texts.h"
#include "font/font.h"
#include "platform/console.h"
#include "platform/display.h"
#include "resources/picture.h"
#include "resources/texts_block.h"

namespace {

constexpr uint16_t kFarewellShownMs = 5000;

}  // namespace

void ShowFarewell() {
  LoadPicture(ImageSlot::kFarewell);
  const GroupTexts texts = ReadGroupTexts();
  for (int i = 0; i < kFarewellLines; ++i) {
    const TextPlace place = kFarewellPlaces[static_cast<size_t>(i)];
    TypeText(static_cast<int16_t>(place.x), static_cast<int16_t>(place.y),
             ExpandAddresses(texts.farewell[static_cast<size_t>(i)], texts));
  }
  PauseMs(kFarewellShownMs);
}
