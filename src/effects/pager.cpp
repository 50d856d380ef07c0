// The message pager: one line of a fixed 34-line table across the middle of the screen, each line for
// 128 frames, the table over and over (4,352 frames a cycle). Many lines are empty, so the text comes and
// goes; the leading spaces of each line centre it near x = 171. The line is drawn transparently with
// DrawText at (50, 100), so its first character stands at x = 58.
#include "effects/pager.h"

#include <cstddef>

#include "content/contact.h"
#include "font/font.h"

namespace {

constexpr int16_t kPagerX = 50;
constexpr int16_t kPagerY = 100;
constexpr uint8_t kFramesPerLineMask = 0x7F;  // a new line whenever the low 7 bits of the count are 0
constexpr size_t kLineCapacity = 40;
// A line drawn at x = 50 keeps all its lit pixels inside the screen with at most 32 characters.
constexpr size_t kLineFitsScreen = 32;

// A line built from fixed text and one of the contact details, kept in static storage.
struct JoinedLine {
  char chars[kLineCapacity] = {};
  size_t length = 0;
  constexpr std::string_view View() const { return {chars, length}; }
};

constexpr JoinedLine JoinLine(std::string_view head, std::string_view tail) {
  JoinedLine line;
  if (head.size() + tail.size() > kLineFitsScreen) throw "a pager line must fit the screen";
  for (const char c : head) line.chars[line.length++] = c;
  for (const char c : tail) line.chars[line.length++] = c;
  return line;
}

constexpr JoinedLine kMailLine = JoinLine("  mail: ", kGroupEmail);
constexpr JoinedLine kHomePageLine = JoinLine("  url: ", kGroupHomePage);

}  // namespace

constinit const std::array<std::string_view, kMessageLines> MessageTable = {
    "",
    "          quorvantis",
    "",
    "the possibilities are endless",
    "",
    "",
    "           members",
    "         Ruskfield",
    " webmaster/botmaster/founder",
    "",
    "           Quillon",
    "    cracker/coder/founder",
    "",
    "",
    "          Morrant",
    "           cracker",
    "          couriers",
    "           vexor^",
    "          oldbrook",
    "",
    "",
    "    irc: #quorvantis/efnet",
    "",
    kMailLine.View(),
    "",
    kHomePageLine.View(),
    "",
    "",
    "    we are searching for",
    "          crackers",
    "",
    "   contact us to apply for",
    "       trial membership",
    "",
};

int16_t PagerIndex = 0;
uint8_t PagerFrameCount = 0;

void DrawPagerLine() {
  DrawText(kPagerX, kPagerY, MessageTable[PagerIndex]);
  ++PagerFrameCount;
  if ((PagerFrameCount & kFramesPerLineMask) == 0) {
    PagerIndex = PagerIndex == kMessageLines - 1 ? 0 : static_cast<int16_t>(PagerIndex + 1);
  }
}

void ResetPager() {
  PagerIndex = 0;
  PagerFrameCount = 0;
}
