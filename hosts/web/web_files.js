// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's files (part of the page side; see web_host.js). The program file is in memory (the
// player loaded and checked it before the run). Release files are fetched from the release folder by
// their names, or taken from the files the visitor chose, and read as they arrive: nothing holds a whole
// release file, so any size folds in bounded memory. DOS error numbers as on disk: a file that cannot be
// had at all (404, 410) is absent (2), one refused (403 and other statuses) access denied (5), a transfer
// that breaks off is a read fault (161). A request that gets no answer in time ends the run (fail).
function makeIntroFiles({programName, programBytes, releaseBase, chosenFiles, timeoutMs, fail}) {
  const kMaxOpenFiles = 64;
  const kReadFault = 161;
  const kWholeBytes = 16 << 20;  // a body of unknown length is kept whole up to this, else counted first
  const run = new AbortController();
  const files = new Map();
  let nextHandle = 1;
  const never = new Promise(() => {});

  // A step of a request that may never finish: its result, or (after timeoutMs) the run ends. The time
  // is of silence: the answer's headers, then each chunk of its body, have timeoutMs each, so a slow
  // transfer that still moves goes on.
  const seconds = `${Math.round(timeoutMs / 1000)} s`;
  const noAnswer = (name) => `the server did not answer for ${name} within ${seconds}`;
  const nothingSent = (name) => `the server sent nothing for ${seconds} while sending ${name}`;
  async function timed(sentence, promise) {
    let timer;
    const late = {};
    const lateness = new Promise((resolve) => {
      timer = setTimeout(() => resolve(late), timeoutMs);
    });
    const result = await Promise.race([promise, lateness]);
    clearTimeout(timer);
    if (result === late) {
      fail(new Error(sentence));
      return never;
    }
    return result;
  }

  // A fetched body as a reader of byte chunks with a known size.
  function streamFile(url, name, response, size) {
    const file = {size, position: 0, reader: response.body.getReader(), chunk: null, offset: 0};
    file.next = async () => {  // the next chunk, null at the end; throws on a broken transfer
      const {done, value} = await timed(nothingSent(name), file.reader.read());
      return done ? null : value;
    };
    file.restart = async () => {
      file.reader.cancel().catch(() => {});
      const again = await timed(noAnswer(name), fetch(url, {cache: 'no-cache', signal: run.signal}));
      if (!again.ok) throw new Error('gone');
      file.reader = again.body.getReader();
      file.position = 0;
      file.chunk = null;
    };
    file.close = () => file.reader.cancel().catch(() => {});
    return file;
  }

  async function openUrl(name) {
    const url = new URL(encodeURIComponent(name), releaseBase).href;
    let response;
    try {
      // A redirect (a folder of that name) is not a regular file.
      response = await timed(noAnswer(name), fetch(url, {cache: 'no-cache', redirect: 'manual', signal: run.signal}));
    } catch {
      return {error: 2};
    }
    if (response.type === 'opaqueredirect') return {error: 5};
    if (!response.ok) return {error: response.status === 404 || response.status === 410 ? 2 : 5};
    const length = response.headers.get('Content-Length');
    const encoding = response.headers.get('Content-Encoding');
    if (length !== null && /^[0-9]+$/.test(length) && (!encoding || encoding === 'identity')) {
      return streamFile(url, name, response, Number(length));
    }
    // No length to go by (a compressed or chunked body): kept whole when small, else counted and fetched
    // again as a stream.
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    try {
      for (;;) {
        const {done, value} = await timed(nothingSent(name), reader.read());
        if (done) break;
        size += value.length;
        if (size <= kWholeBytes) chunks.push(value);
        else chunks.length = 0;
      }
    } catch {
      return {error: kReadFault};
    }
    if (size <= kWholeBytes) {
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return {size, bytes};
    }
    try {
      const again = await timed(noAnswer(name), fetch(url, {cache: 'no-cache', signal: run.signal}));
      return again.ok ? streamFile(url, name, again, size) : {error: kReadFault};
    } catch {
      return {error: kReadFault};
    }
  }

  // A handle (>= 1), or minus the DOS error number.
  async function openFile(name) {
    let file;
    if (name === programName) {
      file = {size: programBytes.length, bytes: programBytes};
    } else if (name === '') {
      return -2;
    } else if (name === '.' || name === '..') {
      return -5;  // a folder
    } else if (name.includes('/') || name.includes('\\')) {
      return -3;  // the release folder has no folders of its own
    } else if (chosenFiles) {
      const chosen = chosenFiles.get(name);
      if (!chosen) return -2;
      file = {size: chosen.size, blob: chosen};
    } else {
      file = await openUrl(name);
      if (file.error) return -file.error;
    }
    if (files.size >= kMaxOpenFiles) {
      if (file.close) file.close();
      return -4;
    }
    const handle = nextHandle++;
    files.set(handle, file);
    return handle;
  }

  function fileSize(handle) {
    const file = files.get(handle);
    return file ? file.size : -6;
  }

  // Up to count bytes from position into the module's memory at destination: the number read, or minus
  // the DOS error number.
  async function readFileAt(handle, position, destination, count) {
    const file = files.get(handle);
    if (!file) return -6;
    if (position < 0 || position >= file.size) return 0;
    const end = Math.min(file.size, position + count);
    if (file.bytes) {
      HEAPU8.set(file.bytes.subarray(position, end), destination);
      return end - position;
    }
    if (file.blob) {
      try {
        const part = new Uint8Array(await file.blob.slice(position, end).arrayBuffer());
        HEAPU8.set(part, destination);
        return part.length;
      } catch {
        return -kReadFault;
      }
    }
    try {
      if (position < file.position) await file.restart();
      let done = 0;
      while (file.position < end) {
        if (!file.chunk || file.offset >= file.chunk.length) {
          file.chunk = await file.next();
          file.offset = 0;
          if (file.chunk === null) return -kReadFault;  // the transfer ended before its length
          continue;
        }
        const take = Math.min(file.chunk.length - file.offset, end - file.position);
        if (file.position >= position) {
          // HEAPU8 is looked up again after every wait: the memory may have grown.
          HEAPU8.set(file.chunk.subarray(file.offset, file.offset + take), destination + done);
          done += take;
        } else {
          const skip = Math.min(take, position - file.position);
          file.offset += skip;
          file.position += skip;
          continue;
        }
        file.offset += take;
        file.position += take;
      }
      return done;
    } catch {
      return -kReadFault;
    }
  }

  function closeFile(handle) {
    const file = files.get(handle);
    if (!file) return 6;
    if (file.close) file.close();
    files.delete(handle);
    return 0;
  }

  function stop() {
    run.abort();
    for (const file of files.values()) {
      if (file.close) file.close();
    }
    files.clear();
  }

  return {openFile, fileSize, readFileAt, closeFile, stop};
}
