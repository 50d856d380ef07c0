// SPDX-License-Identifier: GPL-3.0-or-later
// The texts built into the intro, and the two addresses put into any text when it is drawn.
#include "content/group_texts.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "content/contact.h"

namespace {

// The built-in texts as tables, made into strings once (a table keeps the web intro's code small).
constexpr const char* kDefaultPager[] = {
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
    "  mail: {email}",
    "",
    "  url: {homepage}",
    "",
    "",
    "    we are searching for",
    "          crackers",
    "",
    "   contact us to apply for",
    "       trial membership",
    "",
};
// Both fixed tables need a string in every slot: a missing one would be a null pointer, which
// std::string cannot be built from. The third line is measured with the address in: 22 + 11 = 33
// characters of the 36 that fit at x = 25.
constexpr const char* kDefaultReport[kReportLines] = {"this release has been altered.",
                                                      "please drop in an email to", "{email}, so we can",
                                                      "take care of the problem."};
constexpr const char* kDefaultFarewell[kFarewellLines] = {"... quorvantis ...",
                                                          "IRC : #quorvantis/efnet",
                                                          "mail: {email}",
                                                          "hp  : {homepage}",
                                                          "Join us on #quorvantis or drop a mail",
                                                          "and apply for trial membership. we",
                                                          "are recruiting new members,",
                                                          "especially crackers."};
// The closing page's rows: each text after its number of leading spaces.
struct IndentedRow {
  // Must not be negative: MakeDefaults casts it to size_t, which would turn -1 into an enormous
  // count.
  int spaces;
  const char* text;
};
// Already at the limits TextsLayoutProblem sets: 25 rows of at most 25, and the last row takes 33
// + 46 = 79 columns of 79. A new row has to replace another.
constexpr IndentedRow kDefaultClosing[] = {
    {28, "..:: (( QUORVANTiS ))::.."},
    {0, ""},
    {26, "IRC : #quorvantis (EFNET)"},
    {26, "mail: {email}"},
    {26, "hp  : {homepage}"},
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

// Placeholders are copied as they stand, so a changed address reaches every text when
// ExpandAddresses runs.
GroupTexts MakeDefaults() {
  GroupTexts t;
  t.email = std::string(kGroupEmail);
  t.homepage = std::string(kGroupHomePage);
  t.tag = "QVK";
  t.signature = "Quillon";
  t.pager.assign(std::begin(kDefaultPager), std::end(kDefaultPager));
  t.heading = "Checking release integrity...";
  t.passed = "passed.";
  // The tables and the arrays they fill share kReportLines and kFarewellLines as sizes, so neither
  // copy can run past its target.
  std::copy(std::begin(kDefaultReport), std::end(kDefaultReport), t.report.begin());
  std::copy(std::begin(kDefaultFarewell), std::end(kDefaultFarewell), t.farewell.begin());
  for (const IndentedRow& row : kDefaultClosing)
    t.closing.push_back(std::string(static_cast<size_t>(row.spaces), ' ') + row.text);
  return t;
}

std::string TooLong(std::string_view what, size_t chars, int most) {
  return std::string(what) + " has " + std::to_string(chars) + " characters, more than the " +
         std::to_string(most) + " that fit";
}

// The length of the address placeholder at text[i], or 0.
size_t PlaceholderAt(std::string_view text, size_t i) {
  // Neither placeholder is a prefix of the other, so the order of the tests does not matter. The
  // match is exact and case-sensitive: "{email}" gives 7, "{Email}" gives 0. These spellings must
  // stay the same as those in ExpandAddresses.
  for (const std::string_view placeholder : {std::string_view("{email}"), std::string_view("{homepage}")}) {
    if (text.substr(i).starts_with(placeholder)) return placeholder.size();
  }
  return 0;
}

bool HoldsPlaceholder(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (PlaceholderAt(text, i) > 0) return true;
  }
  return false;
}

}  // namespace

const GroupTexts& DefaultGroupTexts() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const GroupTexts defaults = MakeDefaults();
  return defaults;
}

// One pass over the input: i moves through text only, so an inserted address is never scanned
// again and cannot expand without end. A brace that starts no placeholder is copied like any other
// character.
std::string ExpandAddresses(std::string_view text, const GroupTexts& texts) {
  constexpr std::string_view kEmail = "{email}";
  constexpr std::string_view kHomePage = "{homepage}";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(kEmail)) {
      out += texts.email;
      i += kEmail.size();
    } else if (text.substr(i).starts_with(kHomePage)) {
      out += texts.homepage;
      i += kHomePage.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string TextsLayoutProblem(const GroupTexts& t) {
  const auto fits = [&](std::string_view what, const std::string& text, int x) -> std::string {
    const std::string shown = ExpandAddresses(text, t);
    // Measured after expansion, since an address can be longer than its placeholder. At x = 50 the
    // limit is (313 - 50) / 8 = 32 characters.
    if (shown.size() > static_cast<size_t>(MaxCharsAt(x))) return TooLong(what, shown.size(), MaxCharsAt(x));
    return {};
  };
  // The graphics screens' texts: each within its length byte and in the 8x7 font's characters.
  const auto drawn = [](const char* what, const std::string& text) -> std::string {
    if (text.size() > kMaxTextBytes) return std::string(what) + " has more than 255 bytes";
    for (size_t i = 0; i < text.size(); ++i) {
      // The font has no braces, so a placeholder must be stepped over whole; a lone "{" is refused
      // as code 123. The loop's own ++i supplies the last step: "{email}" at 0 sets i to 6, and
      // the scan resumes at 7.
      if (const size_t skip = PlaceholderAt(text, i); skip > 0) {
        i += skip - 1;
      } else if (const auto code = static_cast<unsigned char>(text[i]); !HasFontGlyph(code)) {
        return std::string(what) + " holds code " + std::to_string(code) +
               ", which the 8x7 font has no glyph for";
      }
    }
    return {};
  };
  // An empty string means no problem so far, and each check runs only while that holds. The
  // addresses are checked as texts of their own because drawn skips their placeholders elsewhere.
  std::string unshown = drawn("the email address", t.email);
  if (unshown.empty()) unshown = drawn("the homepage address", t.homepage);
  if (unshown.empty()) unshown = drawn("the tag", t.tag);
  if (unshown.empty()) unshown = drawn("the signature", t.signature);
  if (unshown.empty()) unshown = drawn("the heading", t.heading);
  if (unshown.empty()) unshown = drawn("the verdict", t.passed);
  for (size_t i = 0; i < t.pager.size() && unshown.empty(); ++i) unshown = drawn("a pager line", t.pager[i]);
  for (size_t i = 0; i < t.report.size() && unshown.empty(); ++i)
    unshown = drawn("a report line", t.report[i]);
  for (size_t i = 0; i < t.farewell.size() && unshown.empty(); ++i)
    unshown = drawn("a farewell line", t.farewell[i]);
  if (!unshown.empty()) return unshown;
  // Closing rows are in code page 437, not the 8x7 font, so only their stored length is checked
  // here; their codes are checked after expansion below.
  for (const std::string& row : t.closing) {
    if (row.size() > kMaxTextBytes) return "a closing row has more than 255 bytes";
  }
  // ExpandAddresses does not expand what it inserts, so a placeholder inside an address would show
  // up literally.
  if (HoldsPlaceholder(t.email)) return "the email address holds a placeholder";
  if (HoldsPlaceholder(t.homepage)) return "the homepage address holds a placeholder";
  if (t.tag.size() != static_cast<size_t>(kTagChars))
    return "the tag has " + std::to_string(t.tag.size()) + " characters, not 3";
  // The limit is 313 / 8 = 39 characters, which puts the longest signature at x = 313 - 312 = 1.
  if (const std::string signature = ExpandAddresses(t.signature, t);
      signature.size() > static_cast<size_t>(kMaxSignatureChars))
    return TooLong("the signature", signature.size(), kMaxSignatureChars);
  if (t.pager.empty() || t.pager.size() > static_cast<size_t>(kMaxPagerLines))
    return "the pager has " + std::to_string(t.pager.size()) + " lines, not 1 to 255";
  if (t.closing.empty() || t.closing.size() > static_cast<size_t>(kMaxClosingRows))
    return "the closing page has " + std::to_string(t.closing.size()) + " rows, not 1 to 25";
  std::string problem;
  for (size_t i = 0; i < t.pager.size() && problem.empty(); ++i)
    problem = fits("pager line " + std::to_string(i + 1), t.pager[i], kPagerPlace.x);
  if (problem.empty()) problem = fits("the heading", t.heading, kHeadingPlace.x);
  if (problem.empty()) problem = fits("the verdict", t.passed, kVerdictPlace.x);
  // Report lines differ only in y, so all of them share the verdict's x and its 36 characters.
  for (size_t i = 0; i < t.report.size() && problem.empty(); ++i)
    problem = fits("report line " + std::to_string(i + 1), t.report[i], kVerdictPlace.x);
  // Each line has its own x: the first, at 90, holds 27 characters, the others, at 9, hold 38.
  for (size_t i = 0; i < t.farewell.size() && problem.empty(); ++i)
    problem = fits("farewell line " + std::to_string(i + 1), t.farewell[i], kFarewellPlaces[i].x);
  for (size_t i = 0; i < t.closing.size() && problem.empty(); ++i) {
    const std::string row = ExpandAddresses(t.closing[i], t);
    if (row.size() > static_cast<size_t>(kMaxClosingRowChars)) {
      problem = TooLong("closing row " + std::to_string(i + 1), row.size(), kMaxClosingRowChars);
    }
    for (const char c : row) {
      // The cast keeps bytes above 127 from going negative where char is signed. Refused codes are
      // at most 13, so int{c} prints them unchanged.
      if (IsClosingCodeRefused(static_cast<uint8_t>(c)))
        problem = "closing row " + std::to_string(i + 1) + " holds code " + std::to_string(int{c}) +
                  (c == 0 ? ", which the text screen has no glyph for" : ", which the console acts on");
    }
  }
  return problem;
}
