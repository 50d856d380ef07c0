// The closing page: 25 fixed rows on the text screen (banner, contacts, members, couriers, recruiting
// note, credit). Rows 1-24 end in a line break, row 25 does not, so the page fills the screen exactly
// without scrolling. Each PrintLine acts on a pending break, so a break stops the page after row 1.
#include "intro/closing_page.h"

#include <string>
#include <string_view>

#include "content/contact.h"
#include "platform/console.h"

namespace {

// A row: its leading spaces, its text and, for the contact rows, the address that follows the text.
struct ClosingRow {
  int indent;
  std::string_view text;
  std::string_view address = {};
};

constexpr int kPageRows = 25;
constexpr ClosingRow kClosingRows[kPageRows] = {
    {28, "..:: (( QUORVANTiS ))::.."},
    {0, ""},
    {26, "IRC : #quorvantis (EFNET)"},
    {26, "mail: ", kGroupEmail},
    {26, "hp  : ", kGroupHomePage},
    {0, ""},
    {21, "Members"},
    {0, ""},
    {23, "-> Ruskfield [WEBMASTER|BOTMASTER|FOUNDER]"},
    {23, "-> Quillon   [CRACKER|CODER|FOUNDER]"},
    {23, "-> Morrant   [CRACKER]"},
    {0, ""},
    {21, "Couriers"},
    {23, "-> Vexor^"},
    {23, "-> Oldbrook"},
    {0, ""},
    {21, "Courier Affil"},
    {23, "-> KRM"},
    {0, ""},
    {21, "If you wanna join, visit #quorvantis on efnet"},
    {21, "or drop in an email and apply for trial membership."},
    {21, "We are especially in need of crackers."},
    {0, ""},
    {0, ""},
    {33, "intro by Quillon of QUORVANTiS - 14 march 1998"},
};

// A row of 80 would wrap into the next one and scroll the banner off the screen.
constexpr bool EveryRowFitsWithoutWrapping() {
  for (const ClosingRow& r : kClosingRows) {
    if (r.indent + r.text.size() + r.address.size() > 79) return false;
  }
  return true;
}
static_assert(EveryRowFitsWithoutWrapping());

}  // namespace

void PrintClosingPage() {
  for (int row = 0; row < kPageRows; ++row) {
    const ClosingRow& r = kClosingRows[row];
    std::string line(static_cast<size_t>(r.indent), ' ');
    line += r.text;
    line += r.address;
    if (row + 1 < kPageRows) {
      PrintLine(line);
    } else {
      PrintText(line);
    }
  }
}
