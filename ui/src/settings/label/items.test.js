import { beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke } from '@/shell/bridge'
import { dataLabel, formatRupiah, itemDariBaris, muatItemPembelian, perluas } from './items'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const baris = (over = {}) => ({
  id_produk: 7,
  id_satuan: 2,
  nama: 'Kopi Susu',
  kode_induk: 'KP-01',
  kode_satuan: '8991',
  merk: 'Kapal',
  satuan: 'DUS',
  konversi: 12,
  harga_jual: 18000,
  diskon: 0,
  stok_dasar: 25,
  kategori: 'Minuman',
  ...over,
})

describe('itemDariBaris', () => {
  it.each([
    ['a plain unit', {}, { harga: 18000, harga_coret: null, harga_normal: 18000, diskon: 0, stok: 2, konversi: 12 }],
    ['10% off', { diskon: 10 }, { harga: 16200, harga_coret: 18000, harga_normal: 18000, diskon: 10 }],
    ['a discount of 150 counts as 100', { diskon: 150 }, { harga: 0, harga_coret: 18000, diskon: 100 }],
    ['a negative discount counts as 0', { diskon: -5 }, { harga: 18000, harga_coret: null, diskon: 0 }],
    ['halves round up', { harga_jual: 999, diskon: 50 }, { harga: 500, harga_normal: 999 }],
    ['stock 25 by 12 is 2', { stok_dasar: 25, konversi: 12 }, { stok: 2 }],
    ['negative stock is 0', { stok_dasar: -30 }, { stok: 0 }],
    [
      'non-numbers',
      { harga_jual: 'abc', diskon: null, konversi: 'x', stok_dasar: undefined },
      { harga: 0, harga_normal: 0, harga_coret: null, diskon: 0, konversi: 1, stok: 0 },
    ],
    ['conversion 0 is 1', { konversi: 0, stok_dasar: 5 }, { konversi: 1, stok: 5 }],
    ['no barcode takes the product code', { kode_satuan: '' }, { kode: 'KP-01' }],
    ['no codes at all', { kode_satuan: null, kode_induk: null }, { kode: '' }],
    ['missing brand and category', { merk: null, kategori: undefined }, { merk: '', kategori: '' }],
  ])('%s', (_, over, expected) => {
    expect(itemDariBaris(baris(over))).toMatchObject(expected)
  })

  it('keys the item by product and unit and starts at one label', () => {
    expect(itemDariBaris(baris())).toMatchObject({ key: '7-2', qty: 1, satuan_semua: [] })
  })
})

describe('dataLabel', () => {
  const item = {
    ...itemDariBaris(baris({ diskon: 12.5 })),
    satuan_semua: [
      { satuan: 'PCS', harga: 1400, harga_normal: 1600, konversi: 1 },
      { satuan: 'DUS', harga: 15750, harga_normal: 18000, konversi: 12 },
    ],
  }

  it('shows the price after discount, the struck price and the discount by default', () => {
    expect(dataLabel(item, { toko: 'Toko Maju', tanggal: '21/10/2026' })).toEqual({
      nama: 'Kopi Susu',
      kode: '8991',
      satuan: 'DUS',
      merk: 'Kapal',
      kategori: 'Minuman',
      toko: 'Toko Maju',
      tanggal: '21/10/2026',
      harga: 'Rp 15.750',
      harga_normal: 'Rp 18.000',
      harga_coret: 'Rp 18.000',
      diskon: '12.5%',
      harga_semua: 'PCS  Rp 1.400\nDUS  Rp 15.750',
      stok: '2',
    })
  })

  it('shows the price before discount and no struck price in the normal mode', () => {
    const d = dataLabel(item, { hargaMode: 'normal' })
    expect(d).toMatchObject({ harga: 'Rp 18.000', harga_coret: '', harga_semua: 'PCS  Rp 1.600\nDUS  Rp 18.000' })
    expect(d.toko).toBe('')
  })

  it.each([
    [10, '10%'],
    [12.5, '12.5%'],
    [33.333, '33.33%'],
    [0, ''],
  ])('writes a discount of %s as "%s"', (diskon, text) => {
    expect(dataLabel({ ...item, diskon }).diskon).toBe(text)
  })

  it('lists the item itself when it has no unit list', () => {
    expect(dataLabel({ ...item, satuan_semua: [] }).harga_semua).toBe('DUS  Rp 15.750')
  })

  it('formats rupiah as whole absolute values', () => {
    expect([15000, -2500, 999.5, 0, 'x', 1234567].map(formatRupiah)).toEqual([
      'Rp 15.000',
      'Rp 2.500',
      'Rp 1.000',
      'Rp 0',
      'Rp 0',
      'Rp 1.234.567',
    ])
  })
})

describe('perluas', () => {
  it('repeats each label by its rounded quantity, at most 5000 and never below 0', () => {
    expect(perluas([['a', 2], ['b', -1], ['c', 1.5], ['d', 'x']])).toEqual(['a', 'a', 'c', 'c'])
    expect(perluas([['e', 9000]])).toHaveLength(5000)
  })
})

describe('muatItemPembelian', () => {
  beforeEach(() => invoke.mockReset())

  it('sums lines of the same unit, matches unit names ignoring case and skips unknown units', async () => {
    const units = [
      baris({ id_produk: 7, id_satuan: 1, satuan: 'PCS', konversi: 1, harga_jual: 1600 }),
      baris({ id_produk: 7, id_satuan: 2, satuan: 'DUS', konversi: 12 }),
    ]
    invoke.mockImplementation(async (name) => {
      if (name === 'db_get_pembelian_detail_by_id') {
        return [
          { id_produk: 7, nama_satuan: 'dus', jumlah: 2 },
          { id_produk: 7, nama_satuan: 'LUSIN', jumlah: 9 },
          { id_produk: 7, nama_satuan: 'DUS', jumlah: 3 },
          { id_produk: 7, nama_satuan: 'pcs', jumlah: 'x' },
        ]
      }
      if (name === 'db_label_rows') return units
      return undefined
    })
    const items = await muatItemPembelian(5)
    expect(items.map((i) => [i.key, i.qty])).toEqual([
      ['7-2', 5],
      ['7-1', 0],
    ])
    expect(items[0].satuan_semua.map((s) => s.satuan)).toEqual(['PCS', 'DUS'])
    expect(invoke).toHaveBeenCalledWith('db_label_rows', { search: null, ids: [7] })
  })
})
