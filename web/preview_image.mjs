// node preview_image.mjs SCREEN.png PREVIEW.png: the link preview's picture, made at
// build time from a frame the desktop program rendered (`galvorine --output SCREEN.png`).
//
// The program's PNG is the 320x200 screen, its pixels 1.2 times taller than wide (a
// pHYs chunk says so, but link previews ignore it). The preview is the same picture
// with every pixel a block of 5x6 square ones: 1600x1200, 4:3 as the VGA's monitor
// showed it, no pixel row taller than another. It stays an indexed PNG with the
// screen's own palette; each repeated row is stored as "the same as the row above"
// (PNG's Up filter over a row of zeros), so the picture costs little more than the
// screen's.
import fs from 'node:fs';
import zlib from 'node:zlib';

const SCALE_X = 5;
const SCALE_Y = 6;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const COLOR_TYPE_INDEXED = 3;
const FILTER_NONE = 0;
const FILTER_UP = 2;  // of the five row filters, the two this file writes

function fail(text) {
  console.error(`preview_image: ${text}`);
  process.exit(1);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit indexed, non-interlaced PNG: its size, palette chunk and indices.
export function readIndexedPng(bytes) {
  if (!bytes.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  let palette = null;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== COLOR_TYPE_INDEXED || body[12] !== 0) {
        throw new Error('not an 8-bit indexed picture without interlacing');
      }
    } else if (type === 'PLTE') {
      palette = Buffer.from(body);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (!width || !palette) throw new Error('no header or no palette');
  const raw = zlib.inflateSync(Buffer.concat(data));
  if (raw.length !== (width + 1) * height) throw new Error('the picture data has the wrong size');
  const pixels = Buffer.alloc(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? pixels[y * width + x - 1] : 0;
      const up = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const upLeft = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      // None, Sub, Up, Average, Paeth.
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (predicted === undefined) throw new Error(`unknown row filter ${filter}`);
      pixels[y * width + x] = (line[x] + predicted) & 0xff;
    }
  }
  return {width, height, palette, pixels};
}

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}

// The picture with each pixel a block of SCALE_X x SCALE_Y, as PNG bytes.
export function enlargedPng({width, height, palette, pixels}) {
  const outWidth = width * SCALE_X;
  const outHeight = height * SCALE_Y;
  const raw = Buffer.alloc((outWidth + 1) * outHeight);  // repeated rows stay zeros
  for (let y = 0; y < outHeight; ++y) {
    const row = raw.subarray(y * (outWidth + 1));
    if (y % SCALE_Y !== 0) {
      row[0] = FILTER_UP;
      continue;
    }
    row[0] = FILTER_NONE;
    const source = (y / SCALE_Y) * width;
    for (let x = 0; x < outWidth; ++x) row[1 + x] = pixels[source + Math.floor(x / SCALE_X)];
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(outWidth, 0);
  header.writeUInt32BE(outHeight, 4);
  header[8] = 8;
  header[9] = COLOR_TYPE_INDEXED;
  return Buffer.concat([
    PNG_SIGNATURE, chunk('IHDR', header), chunk('PLTE', palette),
    chunk('IDAT', zlib.deflateSync(raw, {level: 9})), chunk('IEND', Buffer.alloc(0)),
  ]);
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const [from, to] = process.argv.slice(2);
  if (!from || !to) fail('usage: node preview_image.mjs SCREEN.png PREVIEW.png');
  let picture;
  try {
    picture = readIndexedPng(fs.readFileSync(from));
  } catch (error) {
    fail(`${from}: ${error.message}`);
  }
  fs.writeFileSync(`${to}.partial`, enlargedPng(picture));
  fs.renameSync(`${to}.partial`, to);
}
