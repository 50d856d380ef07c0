// The farewell screen: the farewell picture (its load clears the screen), the group's contact and
// recruiting lines typed over it, held for five seconds. The keyboard is not looked at.
#include "screens/farewell.h"

#include <string>

#include "content/contact.h"
#include "font/font.h"
#include "platform/console.h"
#include "platform/display.h"
#include "resources/picture.h"

namespace {

constexpr uint16_t kFarewellShownMs = 5000;

// Typing does not clip: both addresses, after their 6-character prefixes at x = 9, end inside the screen.
static_assert(9 + 8 * static_cast<int>(6 + kGroupEmail.size()) + 7 <= kScreenWidth);
static_assert(9 + 8 * static_cast<int>(6 + kGroupHomePage.size()) + 7 <= kScreenWidth);

struct FarewellLine {
  int16_t x;
  int16_t y;
  std::string text;
};

}  // namespace

void ShowFarewell() {
  LoadPicture(ImageSlot::kFarewell);
  const FarewellLine lines[] = {
      {90, 20, "... quorvantis ..."},
      {9, 50, "IRC : #quorvantis/efnet"},
      {9, 60, "mail: " + std::string(kGroupEmail)},
      {9, 70, "hp  : " + std::string(kGroupHomePage)},
      {9, 140, "Join us on #quorvantis or drop a mail"},
      {9, 150, "and apply for trial membership. we"},
      {9, 160, "are recruiting new members,"},
      {9, 170, "especially crackers."},
  };
  for (const FarewellLine& line : lines) TypeText(line.x, line.y, line.text);
  PauseMs(kFarewellShownMs);
}
