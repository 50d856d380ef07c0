// SPDX-License-Identifier: GPL-3.0-or-later
// Clicks and taps on the intro (part of the page side; see web_host.js). While the intro has the focus,
// the first click of a burst is a key, a second within the double-click time toggles fullscreen, and
// further clicks of that burst are ignored. A burst whose first click gave the intro the focus only did
// that (unless the intro takes the page's keys, when it never needs the focus).
function makeClickRule(target, {onKey, onFullscreen, needsFocus}) {
  const kBurstMs = 500;  // where the browser gives no click count (event.detail 0)
  let focusedBefore = false;
  let count = 0;
  let lastMs = -Infinity;
  let focusOnly = false;
  const onPointerDown = () => { focusedBefore = !needsFocus || document.activeElement === target; };
  function onClick(e) {
    const t = performance.now();
    count = e.detail > 0 ? e.detail : (t - lastMs <= kBurstMs ? count + 1 : 1);
    lastMs = t;
    if (count === 1) focusOnly = !focusedBefore;
    if (needsFocus) target.focus();
    if (focusOnly) return;
    if (count === 1) onKey();
    else if (count === 2) onFullscreen();
  }
  target.addEventListener('pointerdown', onPointerDown);
  target.addEventListener('click', onClick);
  return () => {
    target.removeEventListener('pointerdown', onPointerDown);
    target.removeEventListener('click', onClick);
  };
}
