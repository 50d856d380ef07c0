// SPDX-License-Identifier: GPL-3.0-or-later
// The texts block in the program file: a damaged block stops the intro with its own error (and the
// tools say what is wrong), never garbage on screen; a sound one puts the group's texts on every screen.
#include "resources/texts_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effects/pager.h"
#include "font/font.h"
#include "hosts/headless/headless_host.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/headless_run.h"
#include "support/memory_files.h"
#include "support/program_file.h"

namespace {

// Starts from the defaults, so a field not set here, such as the homepage, keeps its default text.
// The values include empty lines, leading spaces, an {email} placeholder and bytes above 127, so
// the round trip and the full run meet them too.
GroupTexts CustomTexts() {
  GroupTexts t = DefaultGroupTexts();
  t.email = "crew@demo.example";
  t.tag = "AB7";
  t.signature = "Zorro";
  t.pager = {"", "  hello there"};
  t.heading = "Scanning...";
  t.passed = "fine.";
  t.farewell = {"crew", "mail: {email}", "", "", "", "", "", ""};
  t.closing = {"\xC9\xCD\xBB", "mail: {email}"};
  return t;
}

// Stores v low byte first over four existing bytes: 60000 (0xEA60) becomes 60 EA 00 00. The vector
// does not grow, so at + 3 must lie inside it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A program file whose executable (512 bytes) is followed by the block; the trailer points at it.
std::vector<uint8_t> ProgramWithBlock(const std::vector<uint8_t>& block, uint32_t offset = 512) {
  ProgramFileParts parts;
  parts.pictures = MakeSlotPictures(5);
  parts.executable.insert(parts.executable.end(), block.begin(), block.end());
  // The trailer's reserved bytes carry the block's offset, low byte first. A case can pass another
  // offset while the block itself stays right behind the executable.
  for (int i = 0; i < 4; ++i) parts.reserved[i] = static_cast<uint8_t>(offset >> (8 * i));
  return AssembleProgramFile(parts).bytes;
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>& block)> damage;
  uint32_t offset;
  const char* tool_says;
  // What else is wrong with the program file, and the error the intro stops with.
  std::function<void(std::vector<uint8_t>& program)> program_damage = nullptr;
  int code = kErrorTextsDamaged;
};

// The checksum covers the payload from byte 16 on, not the header, so call this after the last
// payload change.
void Recrc(std::vector<uint8_t>& b) { PutU32(b, 12, Crc32(b.data() + 16, b.size() - 16)); }

// A block of version 1 with a sound checksum holding these texts as they are, checked for nothing (what a
// stranger's tool might write).
std::vector<uint8_t> UncheckedBlock(const GroupTexts& t) {
  std::vector<uint8_t> b = {'Q', 'T', 'X', 'T', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto put = [&b](const std::string& text) {
    b.push_back(static_cast<uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
  };
  for (const std::string* text : {&t.email, &t.homepage, &t.tag, &t.signature, &t.heading, &t.passed})
    put(*text);
  for (const std::string& line : t.report) put(line);
  for (const std::string& line : t.farewell) put(line);
  b.push_back(static_cast<uint8_t>(t.pager.size()));
  for (const std::string& line : t.pager) put(line);
  b.push_back(static_cast<uint8_t>(t.closing.size()));
  for (const std::string& row : t.closing) put(row);
  PutU32(b, 8, static_cast<uint32_t>(b.size() - 16));
  Recrc(b);
  return b;
}

// The custom texts changed, written in a block with a sound checksum.
std::function<void(std::vector<uint8_t>&)> WithTexts(const std::function<void(GroupTexts&)>& change) {
  return [change](std::vector<uint8_t>& b) {
    GroupTexts t = CustomTexts();
    change(t);
    b = UncheckedBlock(t);
  };
}

// The integrity picture's trailer entry moved past the end of the file.
void IntegrityOffsetPastTheEnd(std::vector<uint8_t>& program) {
  PutU32(program, program.size() - kTrailerBytes + 4 * static_cast<size_t>(ImageSlot::kIntegrity),
         static_cast<uint32_t>(program.size() + 10));
}

const DamageCase kDamage[] = {
    {"NoMark", [](auto& b) { b[0] = 'X'; }, 512, "no \"QTXT\" mark"},
    {"OtherVersion", [](auto& b) { b[4] = 2; }, 512, "version 2"},
    {"PayloadByteChanged", [](auto& b) { b[20] ^= 1; }, 512, "checksum does not match"},
    {"LengthPastTheTrailer", [](auto& b) { PutU32(b, 8, 60000); }, 512, "runs into the trailer"},
    {"LengthTooLarge", [](auto& b) { PutU32(b, 8, 1u << 30); }, 512, "more than 65536"},
    {"OffsetPastTheTrailer", [](auto&) {}, 0x7FFFFFFF, "does not lie before the trailer"},
    {"OffsetIntoAPicture", [](auto&) {}, 5000, "no \"QTXT\" mark"},
    {"TrailingByte",
     [](auto& b) {
       b.push_back(0);
       PutU32(b, 8, static_cast<uint32_t>(b.size() - 16));
       Recrc(b);
     },
     512, "bytes after its last text"},
    {"CutShort",
     [](auto& b) {
       b.resize(b.size() - 3);
       PutU32(b, 8, static_cast<uint32_t>(b.size() - 16));
       Recrc(b);
     },
     512, "ends in the middle of a text"},
    {"SignatureOffTheScreen",
     [](auto& b) {
       // The signature's length byte (after email, homepage and tag) made 40 with the checksum kept right.
       const size_t at = 16 + 1 + b[16] + 1 + b[16 + 1 + b[16]] + 4;
       std::vector<uint8_t> longer(b.begin(), b.begin() + static_cast<ptrdiff_t>(at));
       longer.push_back(40);
       longer.insert(longer.end(), 40, 'x');
       longer.insert(longer.end(), b.begin() + static_cast<ptrdiff_t>(at + 1 + b[at]), b.end());
       b = longer;
       PutU32(b, 8, static_cast<uint32_t>(b.size() - 16));
       Recrc(b);
     },
     512, "the signature has 40 characters"},
    {"BytesSixAndSevenNotZero", [](auto& b) { b[6] = 1; }, 512, "bytes 6-7 are 1 0, not 0 0"},
    // Every character the packer refuses, refused here too, whatever the checksum says.
    {"EscapeSequenceInTheSignature", WithTexts([](GroupTexts& t) { t.signature = "\x1B[31mZ"; }), 512,
     "the signature holds code 27"},
    {"ByteNotUtf8InAPagerLine", WithTexts([](GroupTexts& t) { t.pager[1] = "caf\xC3"; }), 512,
     "a pager line holds code 195"},
    {"MissingGlyphInTheTag", WithTexts([](GroupTexts& t) { t.tag = "A-B"; }), 512, "the tag holds code 45"},
    {"NulOnTheClosingPage", WithTexts([](GroupTexts& t) { t.closing[0] = std::string("a\0b", 3); }), 512,
     "closing row 1 holds code 0"},
    {"AddressHoldingAPlaceholder", WithTexts([](GroupTexts& t) { t.email = "{email}"; }), 512,
     "the email address holds a placeholder"},
    {"AddressesNamingEachOther", WithTexts([](GroupTexts& t) {
       t.email = "{homepage}";
       t.homepage = "{email}";
     }),
     512, "the email address holds a placeholder"},
    // The pictures are loaded before the texts are consulted: a file too short for them ends in 100.
    {"ProgramShorterThanTheTrailer", [](auto&) {}, 512, "",
     [](std::vector<uint8_t>& program) { program.resize(50); }, kErrorShortRead},
    {"IntegrityPictureOffsetPastTheEnd", [](auto&) {}, 512, "", IntegrityOffsetPastTheEnd, kErrorShortRead},
    {"IntegrityPictureOffsetPastTheEndAndTheBlockDamaged", [](auto& b) { b[0] = 'X'; }, 512, "",
     IntegrityOffsetPastTheEnd, kErrorShortRead},
};

class DamagedTexts : public ::testing::TestWithParam<DamageCase> {
 protected:
  // Runs after each case, also when an assertion failed, so no mounted file is left for the next
  // test.
  void TearDown() override { UnmountMemoryFiles(); }
};

TEST_P(DamagedTexts, StopTheIntroWithItsOwnErrorAndTheToolsSayWhy) {
  std::vector<uint8_t> block = EncodeTextsBlock(CustomTexts());
  GetParam().damage(block);
  std::vector<uint8_t> program = ProgramWithBlock(block, GetParam().offset);
  if (GetParam().program_damage) GetParam().program_damage(program);
  MountProgramFile(program);
  HeadlessHost host(KeyScript{KeyScript::Trigger::kNever});
  ::testing::internal::CaptureStdout();
  const int code = RunIntroHeadless(host);
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, GetParam().code);
  EXPECT_NE(report.find("Runtime error " + std::to_string(GetParam().code)), std::string::npos) << report;
  for (const TimelineEvent& e : host.Timeline())
    EXPECT_NE(e.event, "text") << "nothing written before the error";

  GroupTexts decoded;
  const std::string problem = DecodeTextsBlock(block, &decoded);
  const std::string tool_says = GetParam().tool_says;
  if (GetParam().offset == 512 && !tool_says.empty() && tool_says.find("trailer") == std::string::npos) {
    EXPECT_NE(problem.find(tool_says), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTexts, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextsBlock, EncodedTextsDecodeToTheSame) {
  GroupTexts decoded;
  // An empty string means that decoding succeeded.
  EXPECT_EQ(DecodeTextsBlock(EncodeTextsBlock(CustomTexts()), &decoded), "");
  EXPECT_EQ(decoded, CustomTexts());
}

// The run with a group's texts: the typed lines, the closing page (its copy in UTF-8), the tag, the
// pager line and the right-aligned signature on the animated screen.
TEST(TextsBlock, ARunShowsTheGroupsTextsOnEveryScreen) {
  MountProgramFile(ProgramWithBlock(EncodeTextsBlock(CustomTexts())));
  KeyScript keys;
  keys.after_frame = 200;
  HeadlessHost host(keys);
  std::vector<uint8_t> frame_200;
  host.on_present = [&](uint32_t frame) {
    // Copied during the callback, because the back buffer is reused for later frames.
    if (frame == 200) frame_200.assign(BackBuffer, BackBuffer + kScreenBytes);
  };
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunIntroHeadless(host), 0);
  ::testing::internal::GetCapturedStdout();
  std::vector<std::string> texts;
  for (const TimelineEvent& e : host.Timeline()) {
    if (e.event == "text") texts.push_back(e.text);
  }
  // The code page 437 bytes C9 CD BB appear as UTF-8 in the timeline, while text memory below
  // keeps the raw C9.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "mail: crew@demo.example"}));
  EXPECT_EQ(TextMemory[0].ch, 0xC9);
  EXPECT_EQ(MessageTable, (std::vector<std::string>{"", "  hello there"}));
  EXPECT_EQ(SignatureX(), 313 - 8 * 5);

  // Frame 200 shows pager line 2 and the signature: every lit pixel of their glyphs is colour 255.
  ASSERT_EQ(frame_200.size(), static_cast<size_t>(kScreenBytes));
  std::vector<uint8_t> expected(kScreenBytes, 0);
  // DrawText draws into BackBuffer, so the pointer is lent to the expected picture and put back
  // afterwards.
  uint8_t* saved = BackBuffer;
  BackBuffer = expected.data();
  DrawText(50, 100, "  hello there");
  DrawText(273, 193, "Zorro");
  BackBuffer = saved;
  int lit = 0;
  for (int i = 0; i < kScreenBytes; ++i) {
    // Unlit pixels are skipped, since the animation may show anything behind the glyphs.
    if (expected[i] == 0) continue;
    ++lit;
    EXPECT_EQ(frame_200[i], 255) << "pixel " << i % kScreenWidth << ", " << i / kScreenWidth;
  }
  // Without this, an empty expected picture would pass the loop with nothing compared.
  EXPECT_GT(lit, 100);
  UnmountMemoryFiles();
}

}  // namespace
