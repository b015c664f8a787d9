// Reads the X window dump that Xvfb keeps of its screen (-fbdir) and writes
// it as a PNG, so a test can keep a picture of the real window.
import { readFileSync, writeFileSync } from 'node:fs'
import { deflateSync } from 'node:zlib'

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(buf) {
  let c = 0xffffffff
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const head = Buffer.alloc(8)
  head.writeUInt32BE(data.length, 0)
  head.write(type, 4, 'ascii')
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0)
  return Buffer.concat([head, data, crc])
}

// The screen as RGB rows: { width, height, rgb }. Handles the 32-bit ZPixmap Xvfb writes.
export function readXwd(path) {
  const buf = readFileSync(path)
  const field = i => buf.readUInt32BE(i * 4)
  const headerSize = field(0)
  const [width, height] = [field(4), field(5)]
  const byteOrder = field(7)
  const bitsPerPixel = field(11)
  const bytesPerLine = field(12)
  const ncolors = field(19)
  if (bitsPerPixel !== 32) throw new Error(`unsupported XWD: ${bitsPerPixel} bits per pixel`)
  const start = headerSize + ncolors * 12
  const rgb = Buffer.alloc(width * height * 3)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * 4
      const px = byteOrder === 0 ? buf.readUInt32LE(at) : buf.readUInt32BE(at)
      const o = (y * width + x) * 3
      rgb[o] = (px >> 16) & 0xff
      rgb[o + 1] = (px >> 8) & 0xff
      rgb[o + 2] = px & 0xff
    }
  }
  return { width, height, rgb }
}

export function writePng(path, { width, height, rgb }) {
  const raw = Buffer.alloc((width * 3 + 1) * height)
  for (let y = 0; y < height; y++) rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3)
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr.set([8, 2, 0, 0, 0], 8)
  writeFileSync(
    path,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', ihdr),
      chunk('IDAT', deflateSync(raw)),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  )
}

// How many different colours the picture holds (a blank screen has one).
export function colourCount({ rgb }) {
  const seen = new Set()
  for (let i = 0; i < rgb.length && seen.size < 1000; i += 3 * 7) seen.add((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2])
  return seen.size
}
