#pragma once

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr int kMessageLines = 34;
extern const std::array<std::string_view, kMessageLines> MessageTable;
extern int16_t PagerIndex;
extern uint8_t PagerFrameCount;

inline constexpr std::string_view kSignature = "Quillon";
inline constexpr int16_t kSignatureX = 257;
inline constexpr int16_t kSignatureY = 193;

void DrawPagerLine();
void ResetPager();
