#pragma once

// The whole intro, from the integrity screen to the closing page; ends the process through EndProgram.
[[noreturn]] void RunIntro();
// Every table, phase and counter back to its start value, for a fresh run in the same process.
void ResetIntroState();
