// The texts built into the intro, and the two addresses put into any text when it is drawn.
#include "content/group_texts.h"

#include "content/contact.h"

namespace {

GroupTexts MakeDefaults() {
  GroupTexts t;
  t.email = std::string(kGroupEmail);
  t.homepage = std::string(kGroupHomePage);
  t.tag = "QVK";
  t.signature = "Quillon";
  t.pager = {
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
  t.heading = "Checking release integrity...";
  t.passed = "passed.";
  t.report = {"this release has been altered.", "please drop in an email to", "{email}, so we can",
              "take care of the problem."};
  t.farewell = {"... quorvantis ...",
                "IRC : #quorvantis/efnet",
                "mail: {email}",
                "hp  : {homepage}",
                "Join us on #quorvantis or drop a mail",
                "and apply for trial membership. we",
                "are recruiting new members,",
                "especially crackers."};
  const auto row = [](int spaces, std::string_view text) {
    return std::string(spaces, ' ') + std::string(text);
  };
  t.closing = {
      row(28, "..:: (( QUORVANTiS ))::.."),
      "",
      row(26, "IRC : #quorvantis (EFNET)"),
      row(26, "mail: {email}"),
      row(26, "hp  : {homepage}"),
      "",
      row(21, "Members"),
      "",
      row(23, "-> Ruskfield [WEBMASTER|BOTMASTER|FOUNDER]"),
      row(23, "-> Quillon   [CRACKER|CODER|FOUNDER]"),
      row(23, "-> Morrant   [CRACKER]"),
      "",
      row(21, "Couriers"),
      row(23, "-> Vexor^"),
      row(23, "-> Oldbrook"),
      "",
      row(21, "Courier Affil"),
      row(23, "-> KRM"),
      "",
      row(21, "If you wanna join, visit #quorvantis on efnet"),
      row(21, "or drop in an email and apply for trial membership."),
      row(21, "We are especially in need of crackers."),
      "",
      "",
      row(33, "intro by Quillon of QUORVANTiS - 14 march 1998"),
  };
  return t;
}

std::string TooLong(std::string_view what, size_t chars, int most) {
  return std::string(what) + " has " + std::to_string(chars) + " characters, more than the " +
         std::to_string(most) + " that fit";
}

}  // namespace

const GroupTexts& DefaultGroupTexts() {
  static const GroupTexts defaults = MakeDefaults();
  return defaults;
}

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
    if (shown.size() > static_cast<size_t>(MaxCharsAt(x))) return TooLong(what, shown.size(), MaxCharsAt(x));
    return {};
  };
  if (t.tag.size() != static_cast<size_t>(kTagChars))
    return "the tag has " + std::to_string(t.tag.size()) + " characters, not 3";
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
  for (size_t i = 0; i < t.report.size() && problem.empty(); ++i)
    problem = fits("report line " + std::to_string(i + 1), t.report[i], kVerdictPlace.x);
  for (size_t i = 0; i < t.farewell.size() && problem.empty(); ++i)
    problem = fits("farewell line " + std::to_string(i + 1), t.farewell[i], kFarewellPlaces[i].x);
  for (size_t i = 0; i < t.closing.size() && problem.empty(); ++i) {
    const std::string row = ExpandAddresses(t.closing[i], t);
    if (row.size() > static_cast<size_t>(kMaxClosingRowChars)) {
      problem = TooLong("closing row " + std::to_string(i + 1), row.size(), kMaxClosingRowChars);
    }
    for (const char c : row) {
      if (c == 7 || c == 8 || c == 10 || c == 13)
        problem = "closing row " + std::to_string(i + 1) + " holds code " + std::to_string(int{c}) +
                  ", which the console acts on";
    }
  }
  return problem;
}
