// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's clock and its waits (part of the page side; see web_host.js).
//
// Time moves only at the page's animation frames: each frame takes the time up to the frame's and ends
// the wait whose deadline has come, and the intro then runs, in the microtasks after that callback and
// before the frame is drawn, through every retrace that is due by then (a wait whose deadline has
// passed ends at once). The machine's clock, as the intro reads it, is the deadline of the wait that
// ended (each retrace due runs at its own time, so none is skipped), and the frame's time after a key
// or a file the intro waited for. The emulated adapter keeps its own 70.086 Hz from the
// deadlines, so the display's rate does not show in the intro's. A page that gets no animation frames
// (a hidden tab, a frame scrolled off the screen) stops the machine: no step, no timer; shown again, the
// clock goes on from where it stopped. Nothing spins and nothing waits on a timer.
function makeIntroClock() {
  // A gap between two frames longer than this is a page that was not shown: the clock does not count it.
  const kShownGapMs = 250;
  let frameMs = 0;            // the run's time at the latest animation frame (ms)
  let clockMs = 0;            // the machine's clock: at most frameMs
  let lastFrame = null;       // the previous animation frame's time
  // The display's refresh, as the frames come: the median of the latest intervals.
  const intervals = new Float64Array(31);
  let intervalCount = 0;
  let refreshMs = Infinity;
  // How the waits ended (for observers: the 'introdraw' event's detail): how many, how many a display
  // refresh late (the frame that ended it came when the next one was due: one and a half refreshes), the latest wake-up (after the deadline, on the machine's clock),
  // and the time the clock stood still.
  const wakes = {waits: 0, lateWaits: 0, atFrames: 0, maxLateMs: 0, stoppedMs: 0};
  let pending = null;  // the wait in progress: {deadlineMs, resolve}
  let stopped = false;

  function end(wait, atFrame) {
    if (pending === wait) pending = null;
    const lateMs = frameMs - wait.deadlineMs;
    clockMs = Math.max(clockMs, wait.deadlineMs);
    ++wakes.waits;
    if (atFrame) ++wakes.atFrames;
    if (lateMs > 1.5 * refreshMs) ++wakes.lateWaits;  // its frame came when the next was due
    wakes.maxLateMs = Math.max(wakes.maxLateMs, lateMs);
    wait.resolve();
  }

  function waitUntil(deadlineMs) {
    return new Promise((resolve) => {
      if (stopped) return;
      const wait = {deadlineMs, resolve};
      if (deadlineMs <= frameMs) {
        end(wait, false);
      } else {
        pending = wait;
      }
    });
  }

  // At each animation frame (its time), before the page draws it.
  function animationFrame(timeMs) {
    if (stopped) return;
    if (lastFrame !== null) {
      const interval = timeMs - lastFrame;
      if (interval > kShownGapMs) {
        wakes.stoppedMs += interval;
      } else if (interval > 0) {
        intervals[intervalCount++ % intervals.length] = interval;
        if (intervalCount >= intervals.length) {
          refreshMs = Float64Array.from(intervals).sort()[intervals.length >> 1];
        }
        frameMs += interval;
      }
    }
    lastFrame = timeMs;
    if (pending && pending.deadlineMs <= frameMs) end(pending, true);
  }

  function stop() {
    stopped = true;
    pending = null;
  }

  const startClock = () => {
    frameMs = 0;
    clockMs = 0;
  };
  // After a wait on something else than the clock (a key, a file): the machine is at the frame's time.
  const resume = () => {
    clockMs = frameMs;
  };
  return {now: () => clockMs, startClock, waitUntil, animationFrame, resume, wakes, stop};
}
