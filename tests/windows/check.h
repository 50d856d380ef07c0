// SPDX-License-Identifier: GPL-3.0-or-later
// A small test runner for the Windows build, which has no GoogleTest: TEST(Suite, Name) registers a
// case, CHECK and CHECK_EQ record a failure and go on; main runs every case and prints "N passed,
// N failed" (exit code 1 if any failed).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace check {

struct Case {
  const char* suite;
  const char* name;
  void (*run)();
};

std::vector<Case>& Cases();
void Fail(const char* file, int line, const std::string& what);

struct Register {
  Register(const char* suite, const char* name, void (*run)()) { Cases().push_back({suite, name, run}); }
};

inline std::string Show(int64_t v) { return std::to_string(v); }
inline std::string Show(uint64_t v) { return std::to_string(v); }
inline std::string Show(int v) { return std::to_string(v); }
inline std::string Show(unsigned v) { return std::to_string(v); }
inline std::string Show(unsigned long v) { return std::to_string(v); }
inline std::string Show(bool v) { return v ? "true" : "false"; }
inline std::string Show(const std::string& v) { return "\"" + v + "\""; }

}  // namespace check

#define TEST(suite, name)                                                           \
  void suite##_##name();                                                            \
  const check::Register suite##_##name##_registered(#suite, #name, suite##_##name); \
  void suite##_##name()

#define CHECK(condition) ((condition) ? void() : check::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"))

#define CHECK_EQ(actual, expected)                                                                           \
  do {                                                                                                       \
    const auto actual_value = (actual);                                                                      \
    const auto expected_value = (expected);                                                                  \
    if (!(actual_value == expected_value))                                                                   \
      check::Fail(__FILE__, __LINE__,                                                                        \
                  #actual " is " + check::Show(actual_value) + ", expected " + check::Show(expected_value)); \
  } while (false)
