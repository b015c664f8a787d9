import { describe, expect, it } from 'vitest'
import { adjustRecord, adjustment } from './adjustStok'

const PRODUK = {
  id_produk: 5,
  nama_produk: 'Susu',
  stok_dasar: 30,
  satuan: [
    { id_satuan: 1, nama_satuan: 'PCS', konversi: 1 },
    { id_satuan: 2, nama_satuan: 'BOX', konversi: 12 },
  ],
}
const input = over => ({ produk: PRODUK, mode: 'tambah', idSatuan: 1, qty: '', alasan: 'Barang rusak', ...over })

describe('stock adjustment preview', () => {
  it('previews a reduction below zero and keeps it from saving', () => {
    const s = adjustment(input({ mode: 'kurang', idSatuan: 2, qty: '3' }))
    expect(s.baseUnit.nama_satuan).toBe('PCS')
    expect([s.change, s.newStock, s.showPreview, s.ready]).toEqual([-36, -6, true, false])
  })

  it.each([
    ['set to 0 empties the stock', { mode: 'set', qty: '0' }, -30, true],
    ['add 0 is no change', { mode: 'tambah', qty: '0' }, 0, false],
    ['take 0 is no change', { mode: 'kurang', qty: 0 }, 0, false],
    ['a fraction is not whole', { qty: '2.5' }, 3, false],
    ['a two-letter reason', { qty: '1', alasan: ' ab ' }, 1, false],
    ['a three-letter reason', { qty: '1', alasan: ' abc ' }, 1, true],
    ['set to the current stock', { mode: 'set', qty: '30' }, 0, false],
    ['no unit chosen', { qty: '1', idSatuan: null }, 1, false],
    ['a box added', { qty: '2', idSatuan: 2 }, 24, true],
    ['an empty quantity', { qty: '' }, 0, false],
    ['text that is no number', { qty: 'abc' }, 0, false],
  ])('%s', (_, over, change, ready) => {
    const s = adjustment(input(over))
    expect(s.change).toBe(change)
    expect(s.ready).toBe(ready)
  })

  it('shows no preview without a quantity or a change', () => {
    expect(adjustment(input({ qty: '' })).showPreview).toBe(false)
    expect(adjustment(input({ mode: 'set', qty: '30' })).showPreview).toBe(false)
  })

  it('uses the first unit as base when none converts 1, and factor 1 for an unknown or zero conversion', () => {
    const produk = { ...PRODUK, stok_dasar: undefined, satuan: [{ id_satuan: 3, nama_satuan: 'PAK', konversi: 6 }, { id_satuan: 4, konversi: 0 }] }
    const s = adjustment(input({ produk, idSatuan: 4, qty: '2' }))
    expect(s.baseUnit.nama_satuan).toBe('PAK')
    expect([s.factor, s.current, s.change]).toEqual([1, 0, 2])
    expect(adjustment(input({ produk: null })).units).toEqual([])
    expect(adjustment(input({ idSatuan: 99, qty: '2' })).factor).toBe(1)
  })

  it('sends the quantity in the chosen unit, rounded, and the trimmed reason', () => {
    expect(adjustRecord(input({ mode: 'kurang', idSatuan: 2, qty: '2.5', alasan: '  Rusak  ' }))).toEqual({
      id_produk: 5,
      mode: 'kurang',
      id_satuan: 2,
      qty: 3,
      alasan: 'Rusak',
    })
  })
})
