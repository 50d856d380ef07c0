// SPDX-License-Identifier: GPL-3.0-or-later
// The timer: the millisecond pause on the host's clock.
#pragma once

#include <cstdint>

// Pause of n ms on the host's clock, measured from where the previous pause ended when nothing else
// waited in between and the program is only running late (less than a quarter of a second behind), so
// that a run of pauses keeps to its deadlines on a busy machine; after a longer stall it is measured from
// now. 0 returns at once. On the virtual clock every pause therefore advances exactly n ms.
void PauseMs(uint16_t ms);
// Another wait (a retrace, a key) took time: the next pause is measured from its own start.
void EndPauseRun();
// Forgets the pause run.
void ResetTimer();
