import { describe, expect, it } from 'vitest'
import {
  elemenBaru,
  gandakanElemen,
  mulaiTarik,
  sisipkanVariabel,
  tarik,
  teksEditor,
  tengahkanElemen,
  tombolEditor,
  zoomEditor,
} from './editorGerak'
import { normalisasiElemen } from './paper'

const KERTAS = { mode: 'rol', label_w: 50, label_h: 30 }
const el = (over = {}) => normalisasiElemen({ tipe: 'teks', isi: '{nama}', x: 2, y: 2, w: 20, h: 5, ...over })

// Presses at (100, 100) on element 0 and moves the pointer by (dx, dy) pixels at zoom 10.
function seret(mode, dx, dy, e = el()) {
  const drag = mulaiTarik([e], 0, mode, 100, 100)
  return tarik(drag, e, 100 + dx, 100 + dy, 10, KERTAS)
}

describe('dragging in the editor', () => {
  it.each([
    ['a move under the threshold changes nothing', 'geser', 1, 1, { berubah: false, x: 2, y: 2 }],
    ['just over the threshold counts, snapped back', 'geser', 2, 1, { berubah: true, x: 2, y: 2 }],
    ['a move snaps to half millimetres', 'geser', 37, -12, { berubah: true, x: 5.5, y: 1 }],
    ['a move right stops 1 mm inside the right edge', 'geser', 900, 0, { x: 49 }],
    ['a move left keeps 1 mm of the element on the label', 'geser', -900, 0, { x: -19 }],
    ['a move down stops 1 mm inside the bottom edge', 'geser', 0, 900, { y: 29 }],
    ['a move up keeps 1 mm of the element on the label', 'geser', 0, -900, { y: -4 }],
    ['a resize snaps width and height', 'ubah', 23, 7, { berubah: true, w: 22.5, h: 5.5, x: 2, y: 2 }],
    ['a resize keeps at least 0.5 mm across', 'ubah', -900, 0, { w: 0.5, h: 5 }],
    ['a resize keeps at least 0.2 mm down', 'ubah', 0, -900, { w: 20, h: 0.2 }],
  ])('%s', (_, mode, dx, dy, expected) => {
    const { berubah, elemen } = seret(mode, dx, dy)
    const { berubah: want = true, ...fields } = expected
    expect(berubah).toBe(want)
    expect(elemen).toMatchObject(fields)
  })

  it('rounds to two decimals and stays a change once it was one', () => {
    const e = el({ x: 1.333, w: 10.111 })
    const drag = mulaiTarik([e], 0, 'geser', 0, 0)
    const first = tarik(drag, e, 30, 0, 10, KERTAS)
    expect(first.elemen.x).toBe(4.5)
    drag.berubah = true
    expect(tarik(drag, e, 1, 0, 10, KERTAS)).toMatchObject({ berubah: true, elemen: { x: 1.5 } })
  })
})

describe('keys on the canvas', () => {
  it.each([
    ['ArrowRight', false, { x: 2.5, y: 2 }],
    ['ArrowLeft', true, { x: 0, y: 2 }],
    ['ArrowDown', true, { x: 2, y: 4 }],
    ['ArrowUp', false, { x: 2, y: 1.5 }],
  ])('%s (Shift %s) moves the element', (key, shift, expected) => {
    expect(tombolEditor(el(), key, shift, KERTAS).geser).toMatchObject(expected)
  })

  it.each(['Delete', 'Backspace'])('%s deletes it', (key) => {
    expect(tombolEditor(el(), key, false, KERTAS)).toEqual({ hapus: true })
  })

  it('other keys do nothing, and the arrows keep the element on the label', () => {
    expect(tombolEditor(el(), 'a', false, KERTAS)).toBeNull()
    expect(tombolEditor(el({ x: 48.8 }), 'ArrowRight', true, KERTAS).geser.x).toBe(49)
  })
})

describe('the toolbar', () => {
  it.each([
    ['teks', { tipe: 'teks', isi: '{nama}', x: 2, y: 2, w: 46, h: 5, font: 8 }],
    ['barcode', { tipe: 'barcode', isi: '{kode}', w: 46, h: 12, tampil_teks: true }],
    ['garis', { tipe: 'garis', w: 46, h: 0.3 }],
    ['kotak', { tipe: 'kotak', w: 46, h: 26 }],
  ])('+ %s', (tipe, expected) => {
    expect(elemenBaru(tipe, KERTAS)).toMatchObject(expected)
  })

  it('a barcode on a low label is at least 6 mm high', () => {
    expect(elemenBaru('barcode', { label_w: 32, label_h: 10 }).h).toBe(6)
  })

  it('copies 2 mm right and down, and centres across', () => {
    expect(gandakanElemen(el())).toMatchObject({ x: 4, y: 4, w: 20 })
    expect(tengahkanElemen(el({ w: 21 }), KERTAS).x).toBe(14.5)
  })
})

describe('texts in the editor', () => {
  it.each([
    ['', 'harga', '{harga}'],
    ['{nama}', 'harga', '{nama} {harga}'],
  ])('inserting into %j', (isi, kunci, expected) => {
    expect(sisipkanVariabel(isi, kunci)).toBe(expected)
  })

  it.each([
    ['{nama}', { nama: 'Kopi' }, 'Kopi'],
    ['{harga_coret}', { harga_coret: '' }, '{harga_coret}'],
    ['{toko} {tanggal}', {}, '{toko tanggal}'],
  ])('%j shows as', (isi, data, expected) => {
    expect(teksEditor(isi, data)).toBe(expected)
  })

  it.each([
    [50, 11.2],
    [20, 14],
    [500, 3],
  ])('a label %d mm wide is drawn at %d px a millimetre', (w, zoom) => {
    expect(zoomEditor(w)).toBeCloseTo(zoom)
  })
})
