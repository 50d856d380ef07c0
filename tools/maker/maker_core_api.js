// SPDX-License-Identifier: GPL-3.0-or-later
// The maker's interface on the module (docs/maker.md): each call puts its inputs into the module, calls
// its C function (maker_core.cpp) and copies the reply out, so the page owns every array it gets.
(function () {
  const slots = { farewell: 0, altered: 1, integrity: 2, logo: 3 };
  const pictureOrder = ['farewell', 'altered', 'integrity', 'logo'];
  const targets = { linux: 0, windows: 1, web: 2 };
  const encoder = new TextEncoder();
  const asBytes = (value) => (typeof value === 'string' ? encoder.encode(value) : value);

  function putInputs(list) {
    _maker_input_reset();
    for (const value of list) {
      const bytes = asBytes(value);
      const at = _malloc(Math.max(bytes.length, 1));
      HEAPU8.set(bytes, at);
      _maker_input_add(at, bytes.length);
      _free(at);
    }
  }
  function replyStrings() {
    const out = [];
    for (let i = 0, n = _maker_reply_strings(); i < n; ++i) out.push(UTF8ToString(_maker_reply_string(i)));
    return out;
  }
  function replyArrays() {
    const out = [];
    for (let i = 0, n = _maker_reply_arrays(); i < n; ++i) {
      const at = _maker_reply_array_data(i);
      out.push(HEAPU8.slice(at, at + _maker_reply_array_size(i)));
    }
    return out;
  }
  function slotNumber(slot) {
    if (!(slot in slots)) throw new TypeError('no picture slot ' + slot);
    return slots[slot];
  }

  Module['defaults'] = function () {
    _maker_defaults();
    const [texts, ...pictures] = replyArrays();
    const out = { texts: new TextDecoder().decode(texts), pictures: {} };
    pictureOrder.forEach((slot, i) => { out.pictures[slot] = pictures[i]; });
    return out;
  };

  Module['checkTexts'] = function (text) {
    putInputs([text]);
    _maker_check_texts();
    return replyStrings();
  };

  Module['fitPicture'] = function (slot, bytes, dither) {
    const number = slotNumber(slot);
    putInputs([bytes]);
    _maker_fit_picture(number, dither ? 1 : 0);
    const strings = replyStrings();
    const lines = _maker_reply_number(0);
    const [source, fitted] = replyArrays();
    const problems = strings.slice(lines);
    return {
      lines: strings.slice(0, lines),
      problem: problems.length ? problems.join('\n') : null,
      width: _maker_reply_number(1),
      height: _maker_reply_number(2),
      source,
      fitted,
    };
  };

  Module['newFold'] = function () {
    const fold = _maker_fold_new();
    let buffer = 0;
    let capacity = 0;
    return {
      update(chunk) {
        if (chunk.length > capacity) {
          if (buffer) _free(buffer);
          capacity = chunk.length;
          buffer = _malloc(capacity);
        }
        HEAPU8.set(chunk, buffer);
        _maker_fold_update(fold, buffer, chunk.length);
      },
      endFile() { _maker_fold_end_file(fold); },
      value() { return _maker_fold_value(fold); },
    };
  };

  Module['pack'] = function (options) {
    if (!(options.target in targets)) throw new TypeError('no target ' + options.target);
    const pictures = options.pictures || {};
    let given = 0;
    const list = [options.exe || new Uint8Array(0), options.texts == null ? '' : options.texts];
    if (options.exe) given |= 1;
    if (options.texts != null) given |= 2;
    pictureOrder.forEach((slot, i) => {
      list.push(pictures[slot] || new Uint8Array(0));
      if (pictures[slot]) given |= 4 << i;
    });
    for (const name of options.release || []) list.push(String(name));
    putInputs(list);
    _maker_pack(targets[options.target], given, options.dither ? 1 : 0, (options.checksum >>> 0) || 0);
    const problems = replyStrings();
    if (problems.length) return { problems };
    return { bytes: replyArrays()[0] };
  };

  // The release files stand in /maker/release (bytes, in memory) or /maker/release-files (a Worker's
  // File or Blob objects, read in pieces through WORKERFS); a name that is not a bare file name is left
  // out, as no release list can hold it.
  function placeRelease(release) {
    const bare = (name) => name && name !== '.' && name !== '..' && !name.includes('/');
    const blobs = release.filter((entry) => typeof Blob !== 'undefined' && entry.bytes instanceof Blob);
    if (blobs.length && blobs.length !== release.length)
      throw new TypeError('release entries are all bytes or all File objects');
    if (blobs.length) {
      if (typeof FileReaderSync === 'undefined')
        throw new TypeError('release files as File or Blob objects are read in a Worker only: give their bytes here');
      FS.mkdirTree('/maker/release-files');
      FS.mount(WORKERFS, { blobs: blobs.filter((e) => bare(e.name)).map((e) => ({ name: e.name, data: e.bytes })) },
               '/maker/release-files');
      return '/maker/release-files';
    }
    FS.mkdirTree('/maker/release');
    for (const name of FS.readdir('/maker/release')) if (name !== '.' && name !== '..') FS.unlink('/maker/release/' + name);
    for (const entry of release) if (bare(entry.name)) FS.writeFile('/maker/release/' + entry.name, entry.bytes);
    return '/maker/release';
  }

  Module['screens'] = function (programFile, release) {
    FS.mkdirTree('/maker');
    const folder = release ? placeRelease(release) : '';
    putInputs([programFile]);
    try {
      const name = encoder.encode(folder + '\0');
      const at = _malloc(name.length);
      HEAPU8.set(name, at);
      _maker_screens(at);
      _free(at);
    } finally {
      if (folder === '/maker/release-files') FS.unmount(folder);
      else if (folder) for (const name of FS.readdir(folder)) if (name !== '.' && name !== '..') FS.unlink(folder + '/' + name);
    }
    const [passed, altered, report, animation, farewell, closing] = replyArrays();
    return { passed, altered, report, animation, farewell, closing };
  };
})();
