// A label whose printer bytes are known by hand: a roll of 48 × 30 mm, one
// black bar from the top-left corner 24.5 mm across and 15 mm down, stored as
// the default goods design. On 58 mm paper (384 dots, 8 dots a millimetre)
// the bar is 196 dots by 120 rows of a 384 × 240 raster.
export const GARIS_DESAIN = {
  id: 'lgaris',
  nama: 'Garis uji',
  jenis: 'produk',
  kertas: { mode: 'rol', label_w: 48, label_h: 30, kolom: 1 },
  elemen: [{ tipe: 'garis', x: 0, y: 0, w: 24.5, h: 15 }],
  is_default: true,
}

const BYTES_PER_ROW = 48
const barRow = [...Array(24).fill(0xff), 0xf0, ...Array(23).fill(0)]
const blankRow = Array(BYTES_PER_ROW).fill(0)
const rows = (row, n) => Array.from({ length: n }, () => row).flat()

// ESC @, ESC a 0, two bands of GS v 0 (128 and 112 rows), ESC d 4.
export const GARIS_BYTES = Buffer.from([
  27, 64, 27, 97, 0,
  29, 118, 48, 0, BYTES_PER_ROW, 0, 128, 0, ...rows(barRow, 120), ...rows(blankRow, 8),
  29, 118, 48, 0, BYTES_PER_ROW, 0, 112, 0, ...rows(blankRow, 112),
  27, 100, 4,
])
