// SPDX-License-Identifier: GPL-3.0-or-later
// The key queue: KeyWaiting never consumes, TakeKey in order with extended keys in two codes, and the
// break keystroke acted on at the next key read or console write.
#include <string>
#include <vector>

#include "fresh_platform.h"

namespace {

class KeyboardTest : public FreshPlatform {
 protected:
  void SetUp() override {
    FreshPlatform::SetUp();
    InitConsole();
  }
  // Runs f; returns the exit code it ended with, or -1 when it returned.
  template <typename F>
  int ExitCodeOf(F f) {
    try {
      f();
    } catch (const ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < kTextColumns; ++c) text += static_cast<char>(TextMemory[row * kTextColumns + c].ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(KeyboardTest, KeyWaitingNeverConsumes) {
  EXPECT_FALSE(KeyWaiting());
  PostKey('k', 0x25);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(TakeKey(), 'k');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, KeysAreTakenInTheOrderTheyArrived) {
  for (const char c : std::string("q1 Z")) PostKey(static_cast<uint8_t>(c), 0);
  std::string taken;
  for (int i = 0; i < 4; ++i) taken += static_cast<char>(TakeKey());
  EXPECT_EQ(taken, "q1 Z");
}

TEST_F(KeyboardTest, AnExtendedKeyGivesZeroThenItsScanCode) {
  PostKey(0, 0x48);  // cursor up
  PostKey('x', 0x2D);
  EXPECT_EQ(TakeKey(), 0);
  EXPECT_TRUE(KeyWaiting());  // the second code is still pending
  EXPECT_EQ(TakeKey(), 0x48);
  EXPECT_EQ(TakeKey(), 'x');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, KeyWaitingSeesTheBreakKeystrokeWithoutActingOnIt) {
  PostBreak();
  EXPECT_TRUE(BreakRequested);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(BreakRequested);
}

TEST_F(KeyboardTest, BreakAtAKeyReadPrintsCaretCDiscardsKeysAndExits255) {
  PrintText("row zero");
  PostKey('a', 0);
  PostBreak();
  PostKey('b', 0);
  // The break is acted on at this read, whatever key it returns.
  EXPECT_EQ(ExitCodeOf([] { TakeKey(); }), kExitBreak);
  EXPECT_EQ(Row(0), "row zero^C");
  EXPECT_EQ(ConsoleCursor().row, 1);
  EXPECT_EQ(ConsoleCursor().column, 0);
  EXPECT_FALSE(BreakRequested);
  EXPECT_FALSE(KeyWaiting());
  ASSERT_FALSE(host.Timeline().empty());
  EXPECT_EQ(host.Timeline().back().event, "exit");
  EXPECT_EQ(host.Timeline().back().value, kExitBreak);
}

TEST_F(KeyboardTest, TheBreakKeystrokeReadsAsCode3) {
  PostBreak();
  EXPECT_EQ(ExitCodeOf([] { TakeKey(); }), kExitBreak);
  std::vector<int64_t> taken;
  for (const auto& e : host.Timeline()) {
    if (e.event == "key_take") taken.push_back(e.value);
  }
  EXPECT_EQ(taken, std::vector<int64_t>{3});
}

TEST_F(KeyboardTest, BreakAtAConsoleWriteEndsAfterTheWrittenLine) {
  PostBreak();
  EXPECT_EQ(ExitCodeOf([] { PrintLine("first row"); }), kExitBreak);
  EXPECT_EQ(Row(0), "first row");
  EXPECT_EQ(Row(1), "^C");
  EXPECT_EQ(ConsoleCursor().row, 2);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(KeyboardTest, WithoutABreakWritesAndReadsGoOn) {
  PostKey(3, 0x2E);  // Ctrl+C typed as a character is not the break keystroke
  EXPECT_EQ(ExitCodeOf([] { PrintLine("a"); }), -1);
  EXPECT_EQ(TakeKey(), 3);
}

TEST_F(KeyboardTest, InitConsoleClearsAnEarlierBreakRequest) {
  BreakRequested = true;
  InitConsole();
  EXPECT_EQ(ExitCodeOf([] { PrintText("x"); }), -1);
}

}  // namespace
