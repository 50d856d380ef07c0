// SPDX-License-Identifier: GPL-3.0-or-later
// A small PNG reader for the reference pictures the native recorder writes: 8-bit palette, grey, RGB or
// RGBA images without interlacing, decoded to RGBA bytes.
import zlib from 'node:zlib';

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const kChannels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4};

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

export function decodePng(bytes) {
  const data = Buffer.from(bytes);
  if (data.length < 8 || !data.subarray(0, 8).equals(kSignature)) throw new Error('not a PNG file');
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  let palette = null, transparency = null;
  const compressed = [];
  for (let at = 8; at + 8 <= data.length;) {
    const length = data.readUInt32BE(at);
    const kind = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (body.length !== length) throw new Error(`PNG chunk ${kind} is cut short`);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      interlace = body[12];
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'tRNS') {
      transparency = body;
    } else if (kind === 'IDAT') {
      compressed.push(body);
    } else if (kind === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (depth !== 8 || !(type in kChannels) || interlace !== 0) {
    throw new Error(`unsupported PNG: depth ${depth}, colour type ${type}, interlace ${interlace}`);
  }
  if (type === 3 && palette === null) throw new Error('palette PNG without a palette');
  const channels = kChannels[type];
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(compressed));
  if (raw.length < (stride + 1) * height) throw new Error('PNG image data is cut short');

  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const source = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = rows.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? row[x - channels] : 0;
      const up = above[x];
      const upLeft = x >= channels ? above[x - channels] : 0;
      let predicted;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) >> 1; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: throw new Error(`PNG row ${y} has filter ${filter}`);
      }
      row[x] = (source[x] + predicted) & 0xff;
    }
  }

  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    let r, g, b, a = 255;
    if (type === 3) {
      const index = rows[i];
      r = palette[3 * index];
      g = palette[3 * index + 1];
      b = palette[3 * index + 2];
      if (transparency !== null && index < transparency.length) a = transparency[index];
    } else if (type === 0 || type === 4) {
      r = g = b = rows[i * channels];
      if (type === 4) a = rows[i * channels + 1];
    } else {
      r = rows[i * channels];
      g = rows[i * channels + 1];
      b = rows[i * channels + 2];
      if (type === 6) a = rows[i * channels + 3];
    }
    rgba.set([r, g, b, a], 4 * i);
  }
  return {width, height, rgba};
}
