// Placeholder passes until the effects land.
#include "effects/logo_pan.h"
#include "effects/orbit_letters.h"
#include "effects/pager.h"
#include "effects/starfield.h"
#include "effects/wave_tables.h"
#include "platform/display.h"

#include <cstring>

// Defines the effects' shared state at its start values, with passes that leave it alone: no step,
// build or reset here changes a table, phase or seed, and only DrawLogo touches the frame.
WaveTable PanXTable{}, PanYTable{}, OrbitXTable{}, OrbitYTable{};
void BuildWaveTables() {}
void ResetWaveTables() {}
int16_t PanX = 0, PanY = 0;
uint8_t PanPhaseX = 0, PanPhaseY = 0;
// Clearing the whole frame keeps the previous picture from showing through under later drawing.
void DrawLogo() { std::memset(BackBuffer, 0, kScreenBytes); }
void StepPan() {}
void ResetLogoPan() {}
StarField Stars{};
uint32_t RandomSeed = 0;
uint16_t NextRandom(uint16_t) { return 0; }
void InitStars() {}
void StepStars() {}
void ResetStarfield() {}
uint8_t OrbitPhaseX = 0, OrbitPhaseY = 64;
void DrawOrbitLetters() {}
void ResetOrbitLetters() {}
const std::array<std::string_view, kMessageLines> MessageTable{};
int16_t PagerIndex = 0;
uint8_t PagerFrameCount = 0;
void DrawPagerLine() {}
void ResetPager() {}
