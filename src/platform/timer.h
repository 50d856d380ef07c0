// The timer: the millisecond pause on the host's clock.
#pragma once

#include <cstdint>

// Pause of n ms on the host's clock, measured from where the previous pause ended when no time has
// gone by since and nothing else waited in between (so that a run of pauses does not drift); 0 returns
// at once. On the virtual clock every pause therefore advances exactly n ms.
void PauseMs(uint16_t ms);
// Another wait (a retrace, a key) took time: the next pause is measured from its own start.
void EndPauseRun();
// Forgets the pause run.
void ResetTimer();
