// SPDX-License-Identifier: GPL-3.0-or-later
// The intro's clock and its waits (part of the page side; see web_host.js).
//
// The clock is milliseconds since the run started. No wait spins, and each wait must end before the
// next refresh begins (the intro steps once a wait). A wait whose deadline the page's next animation
// frame follows closely enough (8 ms) ends at that frame, before it is drawn (the page calls animationFrame()
// first): the page is awake for the frame anyway, and the picture could not be seen before it. Its timer
// is then only a backstop, set just before the following refresh, for a frame that comes late. Any other
// wait is one timer set to its deadline. Timers count whole milliseconds (a fraction is dropped), so each
// is rounded up, never to wake up early. The intro decides from its own clock which refresh it is in.
function makeIntroClock() {
  const kRefreshMs = 1000 / 70.086;
  const kNoFramesMs = 100;   // frames that have not come for this long have stopped (a hidden tab)
  // A wait ends at a frame only if the frame is due at least kFrameMarginMs before the following refresh,
  // and its backstop timer is set kBackstopMarginMs before it: time for a late frame or timer, and for
  // the intro to run up to its next wait, before that refresh begins (a wait that ends after it loses
  // the intro a step).
  const kFrameMarginMs = 6;
  const kBackstopMarginMs = 4.5;
  let startMs = performance.now();
  const now = () => performance.now() - startMs;
  // How late the waits woke (for observers: the 'introdraw' event's detail).
  const wakes = {waits: 0, lateWaits: 0, atFrames: 0, maxLateMs: 0};
  let pending = null;        // the wait in progress: {deadlineMs, resolve, timer}
  let lastFrame = -Infinity;  // performance.now() at the latest animation frame
  let frameMs = 1000 / 60;    // the animation frames' interval, as measured
  let stopped = false;

  function end(wait, atFrame) {
    if (pending === wait) pending = null;
    clearTimeout(wait.timer);
    const lateMs = now() - wait.deadlineMs;
    ++wakes.waits;
    if (atFrame) ++wakes.atFrames;
    if (lateMs > kRefreshMs) ++wakes.lateWaits;
    wakes.maxLateMs = Math.max(wakes.maxLateMs, lateMs);
    wait.resolve();
  }
  // A timer at atMs (on the clock), then the wait ends as soon as its deadline has passed.
  function setTimer(wait, atMs) {
    wait.timer = setTimeout(() => {
      if (stopped) return;  // a stopped run stays suspended; nothing refers to it any more
      const left = wait.deadlineMs - now();
      if (left > 0) {
        setTimer(wait, wait.deadlineMs);
      } else {
        end(wait, false);
      }
    }, Math.max(0, Math.ceil(atMs - now())));
  }

  function waitUntil(deadlineMs) {
    return new Promise((resolve) => {
      if (stopped) return;
      const wait = {deadlineMs, resolve, timer: 0};
      if (deadlineMs <= now()) {
        end(wait, false);
        return;
      }
      pending = wait;
      // The first frame at or after the deadline, if frames keep coming as they have.
      const sinceFrame = performance.now() - lastFrame;
      const toDeadline = deadlineMs - now();
      const frameAfter = sinceFrame < kNoFramesMs ? Math.ceil((toDeadline + sinceFrame) / frameMs) * frameMs - sinceFrame
                                                  : Infinity;
      if (frameAfter - toDeadline <= kRefreshMs - kFrameMarginMs) {
        setTimer(wait, deadlineMs + kRefreshMs - kBackstopMarginMs);
      } else {
        setTimer(wait, deadlineMs);
      }
    });
  }

  // At each animation frame, before the page draws it: ends the wait whose deadline has passed (the
  // intro then runs to its next wait, in the microtasks after this callback, before the frame is drawn).
  function animationFrame() {
    const interval = performance.now() - lastFrame;
    if (interval < kNoFramesMs) frameMs += (interval - frameMs) / 16;
    lastFrame = performance.now();
    if (!stopped && pending && pending.deadlineMs <= now()) end(pending, true);
  }

  function stop() {
    stopped = true;
    if (pending) clearTimeout(pending.timer);
    pending = null;
  }

  return {now, startClock: () => { startMs = performance.now(); }, waitUntil, animationFrame, wakes, stop};
}
