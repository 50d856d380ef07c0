// SPDX-License-Identifier: GPL-3.0-or-later
// The closing page: the group's rows on the text screen (by default 25: banner, contacts, members,
// couriers, recruiting note, credit). Every row but the last ends in a line break, so a page of 25 rows
// fills the screen exactly without scrolling; no row is longer than 79 characters, so none wraps.
// Each PrintLine acts on a pending break, so a break stops the page after row 1.
#include "intro/closing_page.h"

#include <string>

#include "content/group_texts.h"
#include "platform/console.h"
#include "resources/texts_block.h"

void PrintClosingPage() {
  const GroupTexts texts = ReadGroupTexts();
  for (size_t row = 0; row < texts.closing.size(); ++row) {
    const std::string line = ExpandAddresses(texts.closing[row], texts);
    if (row + 1 < texts.closing.size()) {
      PrintLine(line);
    } else {
      PrintText(line);
    }
  }
}
