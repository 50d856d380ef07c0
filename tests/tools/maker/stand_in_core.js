// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the maker's module (maker_core.js) with the same calls, for the tests of what the page
// itself does with them: which problems it lists, which screens it paints, which files it zips. Its
// answers are simple and plain to predict:
//  - checkTexts: a problem for every line that is neither blank, a comment, a [table] nor
//    `key = "value"`, as `texts.toml:LINE:COLUMN: KEY: ...` (the column of the line's first character
//    that is not a space);
//  - fitPicture: the picture's first byte as its grey, the source and the fitted picture one colour each;
//  - newFold: the sum of the bytes, plus 1000 for each file's end marked;
//  - pack: "PACKED <target> <texts length> <dither> <checksum> <release names>|" then the exe's bytes;
//  - screens: each screen filled with one colour made from the program file's bytes and the screen's
//    number, so that any change of the packed file changes every screen.
/* exported MakerCore */
'use strict';

// eslint-disable-next-line no-unused-vars
function MakerCore() {
  const sizes = {integrity: [257, 200], altered: [155, 200], farewell: [197, 200], logo: [568, 142]};
  const fill = (width, height, rgb) => {
    const out = new Uint8Array(width * height * 4);
    for (let i = 0; i < out.length; i += 4) out.set([rgb[0], rgb[1], rgb[2], 255], i);
    return out;
  };
  const texts = '# the stand-in\'s texts\n[screen]\ntitle = "DEFAULT TITLE"\n';
  const encode = (s) => new TextEncoder().encode(s);
  return Promise.resolve({
    defaults: () => ({texts, pictures: {integrity: encode('integrity default'), altered: encode('altered default'),
                                        farewell: encode('farewell default'), logo: encode('logo default')}}),
    checkTexts: (text) => {
      const problems = [];
      text.split('\n').forEach((line, i) => {
        if (/^\s*(#.*)?$/.test(line) || /^\s*\[[a-z_.]+\]\s*$/.test(line) || /^\s*[a-z_]+\s*=\s*"[^"]*"\s*$/.test(line)) return;
        const column = line.search(/\S/) + 1;
        const key = (/^\s*([a-z_]+)/.exec(line) || [null, '?'])[1];
        problems.push(`texts.toml:${i + 1}:${column}: ${key}: not key = "value"`);
      });
      return problems;
    },
    fitPicture: (slot, bytes, dither) => {
      const [width, height] = sizes[slot];
      const grey = bytes[0];
      return {lines: [`${slot}: grey ${grey}${dither ? ', dithered' : ''}`], problem: bytes.length === 0 ? `${slot}: empty` : null,
              width, height, source: fill(width, height, [grey, 0, 0]), fitted: fill(width, height, [0, grey, 0])};
    },
    newFold: () => {
      let sum = 0;
      return {update: (chunk) => { for (const b of chunk) sum = (sum + b) >>> 0; }, endFile: () => { sum = (sum + 1000) >>> 0; },
              value: () => sum};
    },
    pack: (inputs) => {
      const head = encode(`PACKED ${inputs.target} ${inputs.texts.length} ${inputs.dither} ${inputs.checksum} ` +
                          `${inputs.release.join(',')}|`);
      const exe = inputs.exe || new Uint8Array(0);
      const bytes = new Uint8Array(head.length + exe.length);
      bytes.set(head);
      bytes.set(exe, head.length);
      return {bytes};
    },
    screens: (program) => {
      let h = 0x811c9dc5;
      for (const b of program) h = Math.imul(h ^ b, 16777619);
      const colour = (k) => [(h >>> 0) & 0xff, (h >>> 8) & 0xff, k * 40];
      const names = ['passed', 'altered', 'report', 'animation', 'farewell'];
      const out = {};
      names.forEach((name, k) => { out[name] = fill(320, 200, colour(k)); });
      out.closing = fill(720, 400, colour(5));
      return out;
    },
  });
}
