// The six built-in designs, each laid out for the current label size.
import { normalisasiElemen, normalisasiKertas } from './paper'

// Font size in points for a text of t millimetres holding n lines.
const D = (t, n, min, max) => Math.min(max, Math.max(min, Math.round(t / n / 0.405)))

// Elements stacked from the top: each entry takes its fraction of the inner height.
function tumpuk(ukuran, bagian) {
  const { p, iw, ih } = ukuran
  let y = p
  const out = []
  for (const b of bagian) {
    const h = b.f * ih
    out.push(...b.buat({ x: p, y, w: iw, h }))
    y += h
  }
  return out
}

const teks = (isi, kotak, font, opsi = {}) => normalisasiElemen({ tipe: 'teks', isi, ...kotak, font, ...opsi })
const barcode = (kotak) => normalisasiElemen({ tipe: 'barcode', isi: '{kode}', ...kotak, tampil_teks: true })

const RESEP = {
  'bawaan-barcode': (u) => tumpuk(u, [{ f: 1, buat: (k) => [barcode(k)] }]),
  'bawaan-nama-barcode-harga': (u) =>
    tumpuk(u, [
      { f: 0.28, buat: (k) => [teks('{nama}', k, D(k.h, 2, 5, 9), { tebal: true, rata: 'tengah' })] },
      { f: 0.45, buat: (k) => [barcode(k)] },
      {
        f: 0.27,
        buat: (k) => [teks('{harga}', k, D(k.h, 1, 7, 16), { tebal: true, rata: 'tengah', banyak_baris: false })],
      },
    ]),
  'bawaan-toko-nama-barcode-harga': (u) =>
    tumpuk(u, [
      { f: 0.12, buat: (k) => [teks('{toko}', k, D(k.h, 1, 4, 7), { rata: 'tengah', banyak_baris: false })] },
      { f: 0.22, buat: (k) => [teks('{nama}', k, D(k.h, 2, 5, 8), { tebal: true, rata: 'tengah' })] },
      { f: 0.42, buat: (k) => [barcode(k)] },
      {
        f: 0.24,
        buat: (k) => [teks('{harga}', k, D(k.h, 1, 7, 14), { tebal: true, rata: 'tengah', banyak_baris: false })],
      },
    ]),
  'bawaan-rak-standar': (u) =>
    tumpuk(u, [
      { f: 0.34, buat: (k) => [teks('{nama}', k, D(k.h, 2, 6, 13), { tebal: true, rata: 'kiri' })] },
      {
        f: 0.38,
        buat: (k) => [teks('{harga}', k, D(k.h, 1, 10, 30), { tebal: true, rata: 'kanan', banyak_baris: false })],
      },
      {
        f: 0.28,
        buat: (k) => [
          barcode({ ...k, w: 0.6 * k.w }),
          teks('{satuan}', { ...k, x: k.x + 0.62 * k.w, w: 0.38 * k.w }, D(k.h, 1, 5, 10), {
            rata: 'kanan',
            banyak_baris: false,
          }),
        ],
      },
    ]),
  'bawaan-rak-semua-satuan': (u) =>
    tumpuk(u, [
      { f: 0.28, buat: (k) => [teks('{nama}', k, D(k.h, 2, 6, 12), { tebal: true, rata: 'kiri' })] },
      { f: 0.5, buat: (k) => [teks('{harga_semua}', k, D(k.h, 3, 6, 16), { tebal: true, rata: 'kiri' })] },
      { f: 0.22, buat: (k) => [barcode({ ...k, w: 0.6 * k.w })] },
    ]),
  'bawaan-rak-promo': (u) =>
    tumpuk(u, [
      { f: 0.28, buat: (k) => [teks('{nama}', k, D(k.h, 2, 6, 12), { tebal: true, rata: 'kiri' })] },
      {
        f: 0.16,
        buat: (k) => [teks('{harga_coret}', k, D(k.h, 1, 6, 12), { coret: true, rata: 'kanan', banyak_baris: false })],
      },
      {
        f: 0.32,
        buat: (k) => [teks('{harga}', k, D(k.h, 1, 10, 30), { tebal: true, rata: 'kanan', banyak_baris: false })],
      },
      { f: 0.24, buat: (k) => [barcode({ ...k, w: 0.6 * k.w })] },
    ]),
}

export const TEMPLATE_BAWAAN = Object.freeze([
  { id: 'bawaan-barcode', nama: 'Barcode saja', jenis: 'produk' },
  { id: 'bawaan-nama-barcode-harga', nama: 'Nama + barcode + harga', jenis: 'produk' },
  { id: 'bawaan-toko-nama-barcode-harga', nama: 'Toko + nama + barcode + harga', jenis: 'produk' },
  { id: 'bawaan-rak-standar', nama: 'Label rak: nama + harga besar', jenis: 'rak' },
  { id: 'bawaan-rak-semua-satuan', nama: 'Label rak: harga semua satuan', jenis: 'rak' },
  { id: 'bawaan-rak-promo', nama: 'Label rak promo: harga coret + harga besar', jenis: 'rak' },
])

export const bawaanJenis = (jenis) => (jenis === 'rak' ? 'bawaan-rak-standar' : 'bawaan-nama-barcode-harga')

// The built-in design of that id (else the goods default) laid out for the paper.
export function templateBawaan(id, kertas) {
  const t = TEMPLATE_BAWAAN.find((x) => x.id === id) ?? TEMPLATE_BAWAAN[1]
  const k = normalisasiKertas(kertas)
  const p = k.label_h < 20 ? 1 : 1.5
  const elemen = RESEP[t.id]({ p, iw: k.label_w - 2 * p, ih: k.label_h - 2 * p })
  return { ...t, kertas: k, elemen: elemen.map((e) => ({ ...e })) }
}
