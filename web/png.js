// The page's screenshots as the desktop's window writes them: 8-bit indexed PNGs
// with the 256 color registers as their palette, so a picture keeps the exact
// indices and colors it had; the screen's own 320x200 says in a pHYs chunk that its
// pixels are 1.2 times taller than wide (6 a unit across, 5 down, the unit left
// unknown), so viewers show it at 4:3. The browser's own deflate packs the rows.
'use strict';

window.galvorinePng = (() => {
  const SIGNATURE = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
  const BIT_DEPTH = 8;
  const COLOR_TYPE_INDEXED = 3;
  const FILTER_NONE = 0;

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // Length, type, data, and the CRC of type and data.
  function chunk(type, data) {
    const bytes = new Uint8Array(12 + data.length);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, data.length);
    for (let k = 0; k < 4; ++k) bytes[4 + k] = type.charCodeAt(k);
    bytes.set(data, 8);
    view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
    return bytes;
  }

  function bigEndian(...values) {
    const bytes = new Uint8Array(4 * values.length);
    values.forEach((v, k) => new DataView(bytes.buffer).setUint32(4 * k, v));
    return bytes;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // indices: width x height, rows from the top; palette: 256 RGB triples of bytes;
  // shape: [across, down] for a pHYs chunk, or null for square pixels.
  async function indexed(width, height, indices, palette, shape) {
    const rows = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; ++y) {
      rows[y * (width + 1)] = FILTER_NONE;
      rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    }
    const header = new Uint8Array(13);
    header.set(bigEndian(width, height));
    header[8] = BIT_DEPTH;
    header[9] = COLOR_TYPE_INDEXED;
    const parts = [Uint8Array.from(SIGNATURE), chunk('IHDR', header)];
    if (shape) parts.push(chunk('pHYs', Uint8Array.of(...bigEndian(shape[0], shape[1]), 0)));
    parts.push(chunk('PLTE', palette), chunk('IDAT', await deflate(rows)), chunk('IEND', []));
    return new Blob(parts, {type: 'image/png'});
  }

  return {indexed};
})();
