// SPDX-License-Identifier: GPL-3.0-or-later
// The page text (part of the page side; see web_host.js): what the intro writes to standard output and
// its console, as a terminal shows it, into an element and to a listener.
function makeIntroText({element, onText}) {
  let text = '';
  let lastLine = '';
  function add(part, lineBreak) {
    if (lineBreak) part += '\n';
    text += part;
    const lines = text.split('\n').filter((line) => line.trim() !== '');
    lastLine = lines.length > 0 ? lines[lines.length - 1].trim() : '';
    if (element) {
      element.textContent = text;
      element.hidden = false;
    }
    if (onText) onText(part);
  }
  return {add, lastLine: () => lastLine};
}
