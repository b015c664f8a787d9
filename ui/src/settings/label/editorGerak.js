// What the layout editor does with the pointer, the keys and its toolbar, as
// pure functions over plain elements (millimetres), so the class only draws.
import { isiTeks } from './html'
import { normalisasiElemen, normalisasiKertas } from './paper'

export const LANGKAH_SNAP = 0.5
export const AMBANG_GESER_MM = 0.2
export const LANGKAH_PANAH = 0.5
export const LANGKAH_PANAH_SHIFT = 2

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))
export const duaDesimal = (n) => Math.round(n * 100) / 100
const snap = (n) => Math.round(n / LANGKAH_SNAP) * LANGKAH_SNAP

// Pixels per millimetre for a label width: the label fills about 560 px.
export const zoomEditor = (labelW) => clamp(560 / normalisasiKertas({ label_w: labelW }).label_w, 3, 14)

// An element stays at least 1 mm on the label, so it can always be grabbed.
function dalamBatas(x, y, e, k) {
  return {
    x: duaDesimal(clamp(x, -e.w + 1, k.label_w - 1)),
    y: duaDesimal(clamp(y, -e.h + 1, k.label_h - 1)),
  }
}

// A drag from the press: `mode` "geser" (move) or "ubah" (resize).
export function mulaiTarik(elemen, index, mode, px, py) {
  const e = elemen[index]
  return { index, mode, px, py, awal: { x: e.x, y: e.y, w: e.w, h: e.h }, berubah: false }
}

// The element after the pointer moved to (px, py); `berubah` once the
// movement has exceeded the threshold, so a click alone changes nothing.
export function tarik(drag, e, px, py, zoom, kertas) {
  const dx = (px - drag.px) / zoom
  const dy = (py - drag.py) / zoom
  const berubah = drag.berubah || Math.abs(dx) + Math.abs(dy) > AMBANG_GESER_MM
  if (!berubah) return { berubah, elemen: e }
  const a = drag.awal
  if (drag.mode === 'ubah') {
    return {
      berubah,
      elemen: { ...e, w: duaDesimal(Math.max(0.5, snap(a.w + dx))), h: duaDesimal(Math.max(0.2, snap(a.h + dy))) },
    }
  }
  const k = normalisasiKertas(kertas)
  return { berubah, elemen: { ...e, ...dalamBatas(snap(a.x + dx), snap(a.y + dy), e, k) } }
}

const ARAH = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }

// A key on the canvas with an element selected: { geser: element } for the
// arrows, { hapus: true } for Delete and Backspace, null for other keys.
export function tombolEditor(e, key, shift, kertas) {
  if (key === 'Delete' || key === 'Backspace') return { hapus: true }
  const arah = ARAH[key]
  if (!arah) return null
  const langkah = shift ? LANGKAH_PANAH_SHIFT : LANGKAH_PANAH
  const k = normalisasiKertas(kertas)
  return { geser: { ...e, ...dalamBatas(e.x + arah[0] * langkah, e.y + arah[1] * langkah, e, k) } }
}

// The elements the toolbar adds, at 2 mm from the top-left corner.
export function elemenBaru(tipe, kertas) {
  const k = normalisasiKertas(kertas)
  const w = k.label_w - 4
  const dasar = { x: 2, y: 2, w }
  switch (tipe) {
    case 'barcode':
      return normalisasiElemen({ ...dasar, tipe, isi: '{kode}', h: Math.max(6, k.label_h * 0.4), tampil_teks: true })
    case 'garis':
      return normalisasiElemen({ ...dasar, tipe, h: 0.3 })
    case 'kotak':
      return normalisasiElemen({ ...dasar, tipe, h: k.label_h - 4 })
    default:
      return normalisasiElemen({ ...dasar, tipe: 'teks', isi: '{nama}', h: 5, font: 8 })
  }
}

export const gandakanElemen = (e) => ({ ...e, x: duaDesimal(e.x + 2), y: duaDesimal(e.y + 2) })

export const tengahkanElemen = (e, kertas) => ({
  ...e,
  x: duaDesimal((normalisasiKertas(kertas).label_w - e.w) / 2),
})

// `isi` with a variable appended, a space before it unless `isi` is empty.
export const sisipkanVariabel = (isi, kunci) => `${isi ? `${isi} ` : ''}{${kunci}}`

// What a text element shows in the editor: the substituted text, or its
// variables in one pair of braces when that shows nothing (blank too).
export function teksEditor(isi, data) {
  const t = isiTeks(isi, data)
  return t.trim() ? t : `{${String(isi ?? '').replace(/[{}]/g, '')}}`
}
