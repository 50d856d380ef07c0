// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's clock and its waits (part of the page side; see web_host.js).
//
// The clock is milliseconds since the run started. A wait is one timer set to its deadline: no margin,
// no spinning. Timers count whole milliseconds (a fraction is dropped), so the timer is set to the
// deadline rounded up: one wake-up a wait, where a timer rounded down would wake up before the deadline
// and need a second one. The intro decides from its own clock which refresh it is in and latches that picture, and
// the page draws at its own animation frames, so a timer that fires a little late costs nothing that
// shows; a wait that wakes more than one refresh late would.
function makeIntroClock() {
  const kRefreshMs = 1000 / 70.086;
  let startMs = performance.now();
  const now = () => performance.now() - startMs;
  // How late the waits woke (for observers: the 'introdraw' event's detail).
  const wakes = {waits: 0, lateWaits: 0, maxLateMs: 0};
  const timers = new Set();
  let stopped = false;

  function waitUntil(deadlineMs) {
    return new Promise((resolve) => {
      const check = () => {
        if (stopped) return;  // a stopped run stays suspended; nothing refers to it any more
        const left = deadlineMs - now();
        if (left > 0) {
          const timer = setTimeout(() => {
            timers.delete(timer);
            check();
          }, Math.ceil(left));
          timers.add(timer);
          return;
        }
        ++wakes.waits;
        if (-left > kRefreshMs) ++wakes.lateWaits;
        wakes.maxLateMs = Math.max(wakes.maxLateMs, -left);
        resolve();
      };
      check();
    });
  }

  function stop() {
    stopped = true;
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  }

  return {now, startClock: () => { startMs = performance.now(); }, waitUntil, wakes, stop};
}
