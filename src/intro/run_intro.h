// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole intro, from the integrity screen to the closing page; ends the process through EndProgram.
[[noreturn]] void RunIntro();
// One frame of the animated screen into the BackBuffer: the logo, the next pan offsets, the stars, the
// orbiting letters, the pager line and the signature, each pass drawing over the ones before it.
void ComposeAnimationFrame();
// Every table, phase and counter back to its start value, for a fresh run in the same process.
void ResetIntroState();
