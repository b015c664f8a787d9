import { describe, expect, it } from 'vitest'
import { kertasBawaan, normalisasiElemen, normalisasiKertas, PRESET_KERTAS, presetCocok } from './paper'
import { TEMPLATE_BAWAAN, templateBawaan } from './templates'

describe('normalisasiKertas', () => {
  it.each([
    [
      'nothing given: a 50 × 30 roll',
      {},
      { mode: 'rol', label_w: 50, label_h: 30, kolom: 1, baris: 1, gap_x: 0, halaman_w: 0, halaman_h: 0 },
    ],
    ['non-numbers take the defaults', { label_w: 'abc', label_h: null, kolom: {} }, { label_w: 50, label_h: 30, kolom: 1 }],
    ['sizes at least 5 mm', { label_w: 2, label_h: -1 }, { label_w: 5, label_h: 5 }],
    ['numeric texts count', { label_w: '64', kolom: '2.6' }, { label_w: 64, kolom: 3 }],
    ['a roll has one row', { mode: 'rol', baris: 8 }, { baris: 1 }],
    ['only "lembar" is a sheet', { mode: 'LEMBAR', baris: 8 }, { mode: 'rol', baris: 1 }],
    ['a sheet keeps rows and gets A4', { mode: 'lembar', baris: 8.4, halaman_w: 0, halaman_h: -3 }, { baris: 8, halaman_w: 210, halaman_h: 297 }],
    ['gaps and margins never negative', { gap_x: -1, gap_y: -2, margin_atas: -3, margin_kiri: -4 }, { gap_x: 0, gap_y: 0, margin_atas: 0, margin_kiri: 0 }],
    ['offsets may be negative', { offset_x: -1.5, offset_y: 2 }, { offset_x: -1.5, offset_y: 2 }],
    ['continuous only on a roll and only when true', { kontinu: 'true' }, { kontinu: false }],
    ['continuous roll', { kontinu: true }, { kontinu: true }],
    ['continuous sheet is no such thing', { mode: 'lembar', kontinu: true }, { kontinu: false }],
    ['columns at least 1', { kolom: 0 }, { kolom: 1 }],
  ])('%s', (_, input, expected) => {
    expect(normalisasiKertas(input)).toMatchObject(expected)
  })

  it('takes the fifth preset as the default paper, as a copy', () => {
    const k = kertasBawaan()
    expect(k).toMatchObject({ mode: 'rol', label_w: 50, label_h: 30, kolom: 1 })
    k.label_w = 1
    expect(kertasBawaan().label_w).toBe(50)
  })

  it('names the roll presets from their size and columns', () => {
    expect(PRESET_KERTAS.map((p) => p.id)).toEqual([
      'rol-32x19-1',
      'rol-33x15-2',
      'rol-33x15-3',
      'rol-40x30-1',
      'rol-50x30-1',
      'rol-58x40-1',
      'rol-70x40-1',
      'a4-3x8',
      'a4-4x11',
      'a4-5x13',
    ])
    expect(PRESET_KERTAS[1].nama).toBe('33 × 15 mm (2 kolom)')
    expect(PRESET_KERTAS[8].kertas).toMatchObject({ kolom: 4, baris: 11, gap_x: 2.5, margin_kiri: 6, margin_atas: 16 })
  })
})

describe('presetCocok', () => {
  it.each([
    [{}, 'rol-50x30-1'],
    [{ label_w: 33, label_h: 15, kolom: 3, gap_x: 2 }, 'rol-33x15-3'],
    [{ label_w: 33, label_h: 15, kolom: 3, gap_x: 2, offset_x: 1.5, kontinu: true }, 'rol-33x15-3'],
    [{ mode: 'lembar', label_w: 64, label_h: 33, kolom: 3, baris: 8, gap_x: 2, margin_kiri: 5, margin_atas: 16 }, 'a4-3x8'],
    [{ mode: 'lembar', label_w: 64, label_h: 33, kolom: 3, baris: 8, gap_x: 2, margin_kiri: 5, margin_atas: 15 }, 'kustom'],
    [{ label_w: 50, label_h: 30, gap_y: 2 }, 'kustom'],
  ])('%j is %s', (kertas, id) => {
    expect(presetCocok(kertas)).toBe(id)
  })
})

describe('normalisasiElemen', () => {
  it('fills defaults and bounds sizes, fonts and choices', () => {
    expect(normalisasiElemen({ tipe: 'gambar', w: 0, font: 200, rata: 'center', tampil_teks: 0 })).toEqual({
      tipe: 'teks',
      isi: '',
      x: 0,
      y: 0,
      w: 0.2,
      h: 5,
      font: 96,
      tebal: false,
      miring: false,
      coret: false,
      rata: 'kiri',
      tampil_teks: true,
      banyak_baris: true,
    })
    expect(normalisasiElemen({ tipe: 'garis', font: 1, banyak_baris: false, isi: 5 })).toMatchObject({
      tipe: 'garis',
      font: 3,
      banyak_baris: false,
      isi: '5',
    })
  })
})

const round3 = (n) => Math.round(n * 1000) / 1000
const ringkas = (elemen) => elemen.map((e) => [e.tipe, e.isi, round3(e.x), round3(e.y), round3(e.w), round3(e.h), e.font])

describe('templateBawaan', () => {
  it('lays out the six built-in designs for a 50 × 30 mm label', () => {
    const k = { label_w: 50, label_h: 30 }
    const out = Object.fromEntries(TEMPLATE_BAWAAN.map((t) => [t.id, ringkas(templateBawaan(t.id, k).elemen)]))
    // p = 1.5, inner 47 × 27.
    expect(out).toEqual({
      'bawaan-barcode': [['barcode', '{kode}', 1.5, 1.5, 47, 27, 8]],
      'bawaan-nama-barcode-harga': [
        ['teks', '{nama}', 1.5, 1.5, 47, 7.56, 9],
        ['barcode', '{kode}', 1.5, 9.06, 47, 12.15, 8],
        ['teks', '{harga}', 1.5, 21.21, 47, 7.29, 16],
      ],
      'bawaan-toko-nama-barcode-harga': [
        ['teks', '{toko}', 1.5, 1.5, 47, 3.24, 7],
        ['teks', '{nama}', 1.5, 4.74, 47, 5.94, 7],
        ['barcode', '{kode}', 1.5, 10.68, 47, 11.34, 8],
        ['teks', '{harga}', 1.5, 22.02, 47, 6.48, 14],
      ],
      'bawaan-rak-standar': [
        ['teks', '{nama}', 1.5, 1.5, 47, 9.18, 11],
        ['teks', '{harga}', 1.5, 10.68, 47, 10.26, 25],
        ['barcode', '{kode}', 1.5, 20.94, 28.2, 7.56, 8],
        ['teks', '{satuan}', 30.64, 20.94, 17.86, 7.56, 10],
      ],
      'bawaan-rak-semua-satuan': [
        ['teks', '{nama}', 1.5, 1.5, 47, 7.56, 9],
        ['teks', '{harga_semua}', 1.5, 9.06, 47, 13.5, 11],
        ['barcode', '{kode}', 1.5, 22.56, 28.2, 5.94, 8],
      ],
      'bawaan-rak-promo': [
        ['teks', '{nama}', 1.5, 1.5, 47, 7.56, 9],
        ['teks', '{harga_coret}', 1.5, 9.06, 47, 4.32, 11],
        ['teks', '{harga}', 1.5, 13.38, 47, 8.64, 21],
        ['barcode', '{kode}', 1.5, 22.02, 28.2, 6.48, 8],
      ],
    })
    const nama = templateBawaan('bawaan-nama-barcode-harga', k).elemen
    expect(nama.map((e) => [e.tebal, e.rata, e.banyak_baris])).toEqual([
      [true, 'tengah', true],
      [false, 'kiri', true],
      [true, 'tengah', false],
    ])
    expect(templateBawaan('bawaan-rak-promo', k).elemen[1]).toMatchObject({ coret: true, rata: 'kanan', tebal: false })
  })

  it('uses a 1 mm margin and the font bounds below 20 mm', () => {
    expect(ringkas(templateBawaan('bawaan-nama-barcode-harga', { label_w: 33, label_h: 15 }).elemen)).toEqual([
      ['teks', '{nama}', 1, 1, 31, 3.64, 5],
      ['barcode', '{kode}', 1, 4.64, 31, 5.85, 8],
      ['teks', '{harga}', 1, 10.49, 31, 3.51, 9],
    ])
    expect(ringkas(templateBawaan('bawaan-rak-standar', { label_w: 32, label_h: 19 }).elemen)[1]).toEqual([
      'teks', '{harga}', 1, 6.78, 30, 6.46, 16,
    ])
  })

  it('falls back to the goods default and hands out fresh elements', () => {
    const a = templateBawaan('tidak-ada', {})
    expect(a.id).toBe('bawaan-nama-barcode-harga')
    a.elemen[0].isi = 'diubah'
    expect(templateBawaan('tidak-ada', {}).elemen[0].isi).toBe('{nama}')
    expect(TEMPLATE_BAWAAN.map((t) => t.jenis)).toEqual(['produk', 'produk', 'produk', 'rak', 'rak', 'rak'])
  })
})
