import { describe, expect, it } from 'vitest'
import { itemsRetur, jumlahRetur, siapProses, totalRefund } from './retur'
import { pageCount } from '@/utils/paging'

describe('return quantities', () => {
  it.each([
    [7, 4, 4],
    ['7', 4, 4],
    [2.9, 4, 2],
    ['2.9', 4, 2],
    [-1, 4, 0],
    ['a', 4, 0],
    ['', 4, 0],
    [null, 4, 0],
    [3, 0, 0],
  ])('typing %j with %i left stores %i', (typed, sisa, stored) => {
    expect(jumlahRetur(typed, sisa)).toBe(stored)
  })

  const baris = [
    { id_produk: 1, id_satuan: 1, harga_jual: 4666, sisa: 3 },
    { id_produk: 1, id_satuan: 2, harga_jual: 15000, sisa: 1 },
    { id_produk: 2, id_satuan: 1, harga_jual: 500, sisa: 5 },
  ]

  it('posts the chosen lines in candidate order and sums their refund', () => {
    const pilihan = { '2-1': 4, '1-1': 2, '1-2': 0 }
    expect(itemsRetur(baris, pilihan)).toEqual([
      { id_produk: 1, id_satuan: 1, jumlah: 2 },
      { id_produk: 2, id_satuan: 1, jumlah: 4 },
    ])
    expect(totalRefund(baris, pilihan)).toBe(2 * 4666 + 4 * 500)
  })

  it('refunds what is left of a discounted line when its last pieces are chosen', () => {
    // 3 pieces sold for 14,000: 4,666 each, the last pieces what is left.
    const line = [{ id_produk: 1, id_satuan: 1, harga_jual: 4666, sisa: 3, sisa_refund: 14000 }]
    expect(totalRefund(line, { '1-1': 3 })).toBe(14000)
    expect(totalRefund(line, { '1-1': 2 })).toBe(9332)
    expect(totalRefund(line, { '1-1': 0 })).toBe(0)
    const rest = [{ id_produk: 1, id_satuan: 1, harga_jual: 4666, sisa: 1, sisa_refund: 4668 }]
    expect(totalRefund(rest, { '1-1': 1 })).toBe(4668)
  })

  it('is ready with a quantity and a trimmed reason of three characters', () => {
    expect(siapProses(baris, { '1-1': 1 }, ' ab ')).toBe(false)
    expect(siapProses(baris, { '1-1': 1 }, ' abc ')).toBe(true)
    expect(siapProses(baris, {}, 'Barang rusak')).toBe(false)
    expect(siapProses([], {}, 'Barang rusak')).toBe(false)
  })

  it('counts pages of twenty, at least one', () => {
    expect(pageCount(41, 20)).toBe(3)
    expect(pageCount(40, 20)).toBe(2)
    expect(pageCount(0, 20)).toBe(1)
  })
})
