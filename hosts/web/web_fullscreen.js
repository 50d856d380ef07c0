// SPDX-License-Identifier: GPL-3.0-or-later
// Fullscreen (part of the page side; see web_host.js): toggles the given element's fullscreen.
function makeFullscreenToggle(element) {
  return () => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (element && element.requestFullscreen) {
      element.requestFullscreen().catch(() => {});
    }
  };
}
