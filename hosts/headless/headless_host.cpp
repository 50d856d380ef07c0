// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: virtual time, a scripted key and a timeline of the intro's visible steps.
#include "hosts/headless/headless_host.h"

#include <cstdio>
#include <stdexcept>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

// Works in integers alone, so nothing is rounded: 1,234,567,000 ns prints as 1234.567000 and is
// trimmed to 1234.567.
std::string JsonNumberMs(int64_t t_ns) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(t_ns / 1'000'000),
                static_cast<long long>(t_ns % 1'000'000));
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  // The point stops the trimming of zeros, so 1000.000000 keeps those of its whole part and ends
  // as 1000.
  if (s.back() == '.') s.pop_back();
  return s;
}

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so they get 0, as
  // continuation bytes do.
  const size_t extra = b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : 0;
  if (extra == 0 || text.size() - i <= extra) return 0;
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. E2 82 AC
  // goes 0x02, 0x82, 0x20AC.
  char32_t c = b & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = c << 6 | (next & 0x3F);
  }
  // The least code point that needs each length; a smaller one is an overlong form and is refused,
  // as are the surrogates.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

// A JSON string of the characters of UTF-8 text: the characters themselves, with quotes, backslashes and
// control characters escaped; a byte that is no part of a UTF-8 character reads as U+FFFD.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += c;
    } else if (const size_t length = Utf8Length(text, i); length > 0) {
      out.append(text.substr(i, length));
      // The loop's own ++i steps over the last byte.
      i += length - 1;
    } else {
      // Only this one byte is used up, so decoding starts afresh at the next: FF 41 gives the
      // replacement and then A.
      out += "\\ufffd";
    }
  }
  return out + "\"";
}

// The name of the number an event carries in the timeline.
const char* ValueName(const std::string& event) {
  if (event == "mode") return "mode";
  if (event == "palette") return "count";
  if (event == "pause") return "ms";
  if (event == "present") return "frame";
  if (event == "key_take" || event == "exit") return "code";
  if (event == "text") return "row";
  return nullptr;
}

}  // namespace

HeadlessHost::HeadlessHost(KeyScript keys) : keys_(keys) {}

void HeadlessHost::WaitUntilNs(int64_t t_ns) {
  // Takes the key and the refreshes in order of time, one a pass. On a tie the key goes first, so
  // on_refresh already finds it pending. Posting sets key_posted_, which keeps the key from coming
  // due again.
  while (true) {
    const int64_t refresh_at = RetraceStartNs(next_refresh_);
    const bool key_due = keys_.trigger == KeyScript::Trigger::kAtMs && !key_posted_ && keys_.at_ns <= t_ns;
    if (key_due && keys_.at_ns <= refresh_at) {
      now_ns_ = std::max(now_ns_, keys_.at_ns);
      MakeKeyPending(now_ns_);
      continue;
    }
    if (refresh_at > t_ns) break;
    now_ns_ = std::max(now_ns_, refresh_at);
    if (on_refresh) on_refresh(next_refresh_);
    ++next_refresh_;
  }
  // A t_ns already past leaves the clock where it is; it never runs backwards.
  now_ns_ = std::max(now_ns_, t_ns);
}

void HeadlessHost::PumpInput() {
  if (key_posted_) return;
  if ((keys_.trigger == KeyScript::Trigger::kAfterFrame && PresentedFrames() >= keys_.after_frame) ||
      (keys_.trigger == KeyScript::Trigger::kAtMs && now_ns_ >= keys_.at_ns)) {
    MakeKeyPending(now_ns_);
  }
}

// The wait posts the key on its way and runs the refreshes before it. A key tied to a frame can't
// come here, since no frame is presented during the wait.
void HeadlessHost::WaitForKey() {
  if (!key_posted_ && keys_.trigger == KeyScript::Trigger::kAtMs) {
    WaitUntilNs(keys_.at_ns);
    return;
  }
  std::fputs("headless run: the intro waits for a key that the script never sends\n", stderr);
  throw ProgramExit{1};
}

void HeadlessHost::MakeKeyPending(int64_t t_ns) {
  key_posted_ = true;
  if (keys_.is_break) {
    PostBreak();
  } else {
    PostKey(keys_.ch, 0);
  }
  // Record stamps events with now_ns_, so t_ns stands in for it during that one call.
  const int64_t now = now_ns_;
  now_ns_ = t_ns;
  Record("key_pending");
  now_ns_ = now;
}

void HeadlessHost::FlushPalette() {
  if (palette_entries_ == 0) return;
  const int entries = palette_entries_;
  // Cleared before Emit, whose sink may throw, so that the same entries are not reported twice.
  palette_entries_ = 0;
  Emit({palette_t_ns_, "palette", entries, {}});
}

void HeadlessHost::Emit(TimelineEvent event) {
  if (timeline_sink) {
    timeline_sink(event);
  } else {
    timeline_.push_back(std::move(event));
  }
}

void HeadlessHost::Record(std::string event, int64_t value, std::string text) {
  // The open upload began earlier, so its event must go out before this one.
  FlushPalette();
  Emit({now_ns_, std::move(event), value, std::move(text)});
}

void HeadlessHost::OnVideoMode(uint8_t mode) { Record("mode", mode); }

// A new index ends the upload in progress: two uploads in a row give two palette events.
void HeadlessHost::OnDacIndexSet() { FlushPalette(); }

void HeadlessHost::OnDacEntryWritten() {
  // The event carries the time of its first entry, not of the flush.
  if (palette_entries_ == 0) palette_t_ns_ = now_ns_;
  ++palette_entries_;
}

void HeadlessHost::OnPause(uint16_t ms) {
  Record("pause", ms);
  if (ms >= 1000 && CurrentVideoMode() == kModeGraphics && on_long_pause) on_long_pause(ms);
}

void HeadlessHost::OnPresent(uint32_t frame) {
  Record("present", frame);
  if (on_present) on_present(frame);
  // Comes after Record, so a key set off by this frame follows the frame's present event in the
  // timeline.
  PumpInput();
}

void HeadlessHost::OnKeyTaken(uint8_t code) { Record("key_take", code); }

void HeadlessHost::OnText(int row, std::string_view text, bool line_break) {
  (void)line_break;
  Record("text", row, std::string(text));
}

void HeadlessHost::OnExit(int code) { Record("exit", code); }

std::string HeadlessHost::TimelineJsonLine(const TimelineEvent& e) {
  std::string out = "{\"t_ms\": " + JsonNumberMs(e.t_ns) + ", \"event\": " + JsonString(e.event);
  // Events without a number, such as key_pending, leave the field out: {"t_ms": 0, "event":
  // "key_pending"}.
  if (const char* name = ValueName(e.event))
    out += ", \"" + std::string(name) + "\": " + std::to_string(e.value);
  if (e.event == "text") out += ", \"text\": " + JsonString(e.text);
  out += "}\n";
  return out;
}

// Covers only events already emitted and kept: an upload still open is missing until something
// flushes it.
std::string HeadlessHost::TimelineJsonLines() const {
  std::string out;
  for (const TimelineEvent& e : timeline_) out += TimelineJsonLine(e);
  return out;
}

int RunHeadless(HeadlessHost& host, void (*program)()) {
  return RunOnFreshMachine(host, program, [&host] { host.PumpInput(); });
}

std::string TextScreenLines() {
  std::string out;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line;
    for (int column = 0; column < kTextColumns; ++column)
      line += static_cast<char>(TextMemory[row * kTextColumns + column].ch);
    // On a blank row the search gives npos, and npos + 1 wraps to 0: the whole row is erased and
    // an empty line remains.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
  return out;
}
