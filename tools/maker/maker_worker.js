// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's worker: runs the packer's module (maker_core.js, the same code as introtool) away from
// the page, so that typing never waits for a fit, a pack or the screens. It keeps what the page gave it
// (the four pictures, the release files as File objects, never read into the page) and answers the
// page's calls, one message each: {id, op, args} -> {id, result} or {id, error}.
/* global MakerCore, importScripts */
'use strict';

importScripts('maker_core.js');

const kSlots = ['integrity', 'altered', 'farewell', 'logo'];
const corePromise = MakerCore();

const state = {
  pictures: {},  // slot -> {bytes, version}
  release: [],   // File objects, in the order the intro checks them
  releaseVersion: 0,
  checksum: null,  // {version, value}
  fits: {},  // slot -> {key, fit}
};

// The release fold over every release file, in order, each read in pieces (a file of several GB never
// sits in memory whole).
async function releaseChecksum(core) {
  if (state.checksum && state.checksum.version === state.releaseVersion) return state.checksum.value;
  const version = state.releaseVersion;
  const fold = core.newFold();
  for (const file of state.release) {
    const reader = file.stream().getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      fold.update(value);
    }
    fold.endFile();
  }
  const value = fold.value();
  if (version === state.releaseVersion) state.checksum = {version, value};
  return value;
}

// The release files as the screens take them: in a worker, the File objects themselves, which the
// module mounts and reads in pieces as the intro reads them (a release of several GB is never held in
// memory). No release files: null, the screens of a release that matches.
function releaseEntries() {
  return state.release.length > 0 ? state.release.map((file) => ({name: file.name, bytes: file})) : null;
}

function fitOf(core, slot, dither) {
  const picture = state.pictures[slot];
  const key = `${picture.version}:${dither}`;
  const cached = state.fits[slot];
  if (cached && cached.key === key) return {fit: cached.fit, fresh: false};
  const fit = core.fitPicture(slot, picture.bytes, dither);
  state.fits[slot] = {key, fit};
  return {fit, fresh: true};
}

function packInputs(args, checksum) {
  const pictures = {};
  for (const slot of kSlots) pictures[slot] = state.pictures[slot] ? state.pictures[slot].bytes : null;
  return {target: args.target, exe: args.exe || null, texts: args.texts, pictures, dither: Boolean(args.dither),
          release: state.release.map((file) => file.name), checksum};
}

const ops = {
  defaults: async (core) => core.defaults(),

  setPicture: async (core, {slot, bytes, version}) => {
    state.pictures[slot] = {bytes, version};
    return true;
  },

  setRelease: async (core, {files}) => {
    state.release = Array.from(files);
    state.releaseVersion += 1;
    return true;
  },

  checksum: async (core) => releaseChecksum(core),

  // What the page shows after an edit: the texts' problems, each picture's fit (only those that changed
  // since the last call, with `fitsShown` naming what the page already has), and, when nothing stands in
  // the way, the web program file and its six screens.
  preview: async (core, args) => {
    const out = {problems: core.checkTexts(args.texts), fits: {}, program: null, screens: null, packProblems: []};
    for (const slot of kSlots) {
      if (!state.pictures[slot]) continue;
      const {fit, fresh} = fitOf(core, slot, Boolean(args.dither));
      if (fresh || !args.fitsShown || args.fitsShown[slot] !== state.fits[slot].key) {
        out.fits[slot] = {...fit, key: state.fits[slot].key};
      }
    }
    if (out.problems.length > 0) return out;
    const checksum = await releaseChecksum(core);
    const packed = core.pack(packInputs({...args, target: 'web', exe: null}, checksum));
    if (packed.problems) {
      out.packProblems = packed.problems;
      return out;
    }
    out.program = packed.bytes;
    out.screens = core.screens(packed.bytes, releaseEntries());
    return out;
  },

  pack: async (core, args) => {
    const problems = core.checkTexts(args.texts);
    if (problems.length > 0) return {problems};
    return core.pack(packInputs(args, await releaseChecksum(core)));
  },
};

// What can move to the page without a copy.
function transferables(value, out = []) {
  if (value instanceof Uint8Array) {
    if (!out.includes(value.buffer)) out.push(value.buffer);
  } else if (value && typeof value === 'object' && !(value instanceof Blob)) {
    for (const key of Object.keys(value)) transferables(value[key], out);
  }
  return out;
}

// Each result's typed arrays are copied out of the module's memory before they move to the page.
function detach(value) {
  if (value instanceof Uint8Array) return value.slice();
  if (Array.isArray(value)) return value.map(detach);
  if (value && typeof value === 'object' && !(value instanceof Blob)) {
    const out = {};
    for (const key of Object.keys(value)) out[key] = detach(value[key]);
    return out;
  }
  return value;
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const {id, op, args} = event.data;
  queue = queue.then(async () => {
    try {
      const core = await corePromise;
      if (!ops[op]) throw new Error(`no such call: ${op}`);
      const result = detach(await ops[op](core, args || {}));
      self.postMessage({id, result}, transferables(result));
    } catch (error) {
      self.postMessage({id, error: String(error && error.message ? error.message : error)});
    }
  });
};
