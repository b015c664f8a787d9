// Label paper: the normalised record every layout step works on, the presets
// offered on the screen, and the elements of a design.

// A finite number from a number or a numeric text; anything else is `bawaan`.
export function angka(v, bawaan) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : bawaan
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v)
    return Number.isFinite(n) ? n : bawaan
  }
  return bawaan
}

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))

export function normalisasiKertas(k = {}) {
  const src = k && typeof k === 'object' ? k : {}
  const mode = src.mode === 'lembar' ? 'lembar' : 'rol'
  const lembar = mode === 'lembar'
  const halamanW = angka(src.halaman_w, 0)
  const halamanH = angka(src.halaman_h, 0)
  return {
    mode,
    label_w: Math.max(5, angka(src.label_w, 50)),
    label_h: Math.max(5, angka(src.label_h, 30)),
    kolom: Math.max(1, Math.round(angka(src.kolom, 1))),
    baris: lembar ? Math.max(1, Math.round(angka(src.baris, 1))) : 1,
    gap_x: Math.max(0, angka(src.gap_x, 0)),
    gap_y: Math.max(0, angka(src.gap_y, 0)),
    margin_atas: Math.max(0, angka(src.margin_atas, 0)),
    margin_kiri: Math.max(0, angka(src.margin_kiri, 0)),
    halaman_w: lembar && halamanW <= 0 ? 210 : halamanW,
    halaman_h: lembar && halamanH <= 0 ? 297 : halamanH,
    offset_x: angka(src.offset_x, 0),
    offset_y: angka(src.offset_y, 0),
    kontinu: !lembar && src.kontinu === true,
  }
}

const KELOMPOK_ROL = 'Printer label (rol)'
const KELOMPOK_LEMBAR = 'Kertas stiker lembar A4'

function presetRol(w, h, kolom, gapX, nama) {
  return {
    id: `rol-${w}x${h}-${kolom}`,
    nama: nama ?? `${w} × ${h} mm (${kolom} kolom)`,
    kelompok: KELOMPOK_ROL,
    kertas: normalisasiKertas({ mode: 'rol', label_w: w, label_h: h, kolom, gap_x: gapX }),
  }
}

function presetLembar(id, nama, w, h, kolom, baris, gapX, marginKiri, marginAtas) {
  return {
    id,
    nama,
    kelompok: KELOMPOK_LEMBAR,
    kertas: normalisasiKertas({
      mode: 'lembar',
      label_w: w,
      label_h: h,
      kolom,
      baris,
      gap_x: gapX,
      margin_kiri: marginKiri,
      margin_atas: marginAtas,
      halaman_w: 210,
      halaman_h: 297,
    }),
  }
}

export const PRESET_KERTAS = Object.freeze([
  presetRol(32, 19, 1, 0),
  presetRol(33, 15, 2, 2),
  presetRol(33, 15, 3, 2),
  presetRol(40, 30, 1, 0),
  presetRol(50, 30, 1, 0),
  presetRol(58, 40, 1, 0),
  presetRol(70, 40, 1, 0, '70 × 40 mm, label rak'),
  presetLembar('a4-3x8', 'A4 · 3 kolom × 8 baris (64 × 33 mm)', 64, 33, 3, 8, 2, 5, 16),
  presetLembar('a4-4x11', 'A4 · 4 kolom × 11 baris (48 × 24 mm)', 48, 24, 4, 11, 2.5, 6, 16),
  presetLembar('a4-5x13', 'A4 · 5 kolom × 13 baris (38 × 21 mm)', 38, 21, 5, 13, 2.5, 9, 10),
])

// 50 × 30 mm on a roll.
export const kertasBawaan = () => ({ ...PRESET_KERTAS[4].kertas })

const FIELDS_COCOK = ['mode', 'label_w', 'label_h', 'kolom', 'baris', 'gap_x', 'gap_y', 'margin_kiri', 'margin_atas']

// The id of the first preset the paper matches, else "kustom".
export function presetCocok(kertas) {
  const k = normalisasiKertas(kertas)
  const found = PRESET_KERTAS.find((p) => FIELDS_COCOK.every((f) => p.kertas[f] === k[f]))
  return found ? found.id : 'kustom'
}

const TIPE_ELEMEN = ['teks', 'barcode', 'garis', 'kotak']
const RATA = ['kiri', 'tengah', 'kanan']

export function normalisasiElemen(e = {}) {
  const src = e && typeof e === 'object' ? e : {}
  return {
    tipe: TIPE_ELEMEN.includes(src.tipe) ? src.tipe : 'teks',
    isi: src.isi == null ? '' : String(src.isi),
    x: angka(src.x, 0),
    y: angka(src.y, 0),
    w: Math.max(0.2, angka(src.w, 10)),
    h: Math.max(0.2, angka(src.h, 5)),
    font: clamp(angka(src.font, 8), 3, 96),
    tebal: src.tebal === true,
    miring: src.miring === true,
    coret: src.coret === true,
    rata: RATA.includes(src.rata) ? src.rata : 'kiri',
    tampil_teks: src.tampil_teks !== false,
    banyak_baris: src.banyak_baris !== false,
  }
}
