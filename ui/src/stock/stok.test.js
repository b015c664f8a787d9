import { describe, expect, it } from 'vitest'
import {
  SUMBER_FILTER,
  SUMBER_LABEL_KARTU,
  SUMBER_LABEL_MUTASI,
  countedList,
  countedQuantity,
  enterCount,
  opnamePosting,
  opnameToast,
  refusedList,
  saldoBerbeda,
  saldoPeringatan,
  selisihCell,
  sumberLabel,
} from './stok'

const row = (id, stok = 10) => ({
  id_produk: id,
  kode_produk: `P${id}`,
  nama_produk: `Produk ${id}`,
  stok_dasar: stok,
  nama_satuan_dasar: 'PCS',
})

describe('stock count entries', () => {
  it.each([
    ['3.6', 4],
    [3.6, 4],
    ['2.5', 3],
    ['-2', 0],
    [-0.4, 0],
    ['0', 0],
    ['12', 12],
    ['', null],
    [null, null],
    [undefined, null],
    ['abc', undefined],
    ['Infinity', undefined],
  ])('turns %j into %j', (input, expected) => {
    expect(countedQuantity(input)).toBe(expected)
  })

  it('keeps the stock of the moment, holds a refused text as no count and removes a cleared count', () => {
    const entries = new Map()
    enterCount(entries, row(7, 10), '3.6')
    expect(entries.get(7)).toEqual({ fisik: 4, sistem: 10, kode_produk: 'P7', nama_produk: 'Produk 7', nama_satuan_dasar: 'PCS' })
    enterCount(entries, row(7, 10), 'x')
    expect(entries.get(7)).toMatchObject({ fisik: null, ditolak: 'x' })
    enterCount(entries, row(7, 10), '')
    expect(entries.has(7)).toBe(false)
  })

  it.each(['12.50', '1.5', '12,5'])('keeps no figure of %j typed key by key, and posts nothing while it stays', typed => {
    const entries = new Map()
    enterCount(entries, row(3, 1), '0')
    // The field hands over each figure on the way ("1", "12") and NaN for the refused text.
    for (let i = 1; i <= typed.length; i += 1) {
      const text = typed.slice(0, i)
      const value = /^\d+$/.test(text) ? Number(text) : Number.NaN
      enterCount(entries, row(7, 416), value, text)
    }
    expect(entries.get(7)).toMatchObject({ fisik: null, ditolak: typed })
    expect(countedList(entries).map(e => e.id)).toEqual([3])
    expect(refusedList(entries).map(e => [e.id, e.ditolak])).toEqual([[7, typed]])
    expect(selisihCell(entries.get(7), row(7, 416)).text).toBe('')
    expect(opnamePosting(entries, '')).toBeNull()
    enterCount(entries, row(7, 416), 12, '12')
    expect(opnamePosting(entries, '').items).toEqual([
      { id_produk: 3, stok_fisik: 0 },
      { id_produk: 7, stok_fisik: 12 },
    ])
  })

  it('posts every counted product in ascending id with a null note when empty', () => {
    const entries = new Map()
    enterCount(entries, row(12, 5), '5')
    enterCount(entries, row(3, 1), '0')
    enterCount(entries, row(40, 2), '7')
    expect(opnamePosting(entries, '')).toEqual({
      items: [
        { id_produk: 3, stok_fisik: 0 },
        { id_produk: 12, stok_fisik: 5 },
        { id_produk: 40, stok_fisik: 7 },
      ],
      catatan: null,
    })
    expect(opnamePosting(entries, 'Akhir bulan').catatan).toBe('Akhir bulan')
    expect(countedList(entries).filter(e => e.selisih !== 0).map(e => e.id)).toEqual([3, 40])
  })

  it('shows the difference against the row as it is now', () => {
    const entry = { fisik: 4, sistem: 10 }
    expect(selisihCell(undefined, row(1, 10))).toEqual({ text: '', color: '' })
    expect(selisihCell(entry, row(1, 4))).toEqual({ text: '0', color: '' })
    expect(selisihCell(entry, row(1, 1))).toEqual({ text: '+3', color: 'text-success' })
    expect(selisihCell({ fisik: 0 }, row(1, 1500))).toEqual({ text: '-1.500', color: 'text-error' })
  })

  it('announces the posting with its number and changed products', () => {
    expect(opnameToast({ no_referensi: 'OPN-20250304-0001', rows: [{}, {}] })).toBe(
      'Opname OPN-20250304-0001 diposting (2 produk disesuaikan)',
    )
  })
})

describe('movement source labels', () => {
  it('labels by each page’s own map, raw when missing and "-" when empty', () => {
    expect(sumberLabel(SUMBER_LABEL_KARTU, 'opname')).toBe('Opname')
    expect(sumberLabel(SUMBER_LABEL_MUTASI, 'opname')).toBe('Stok opname')
    expect(sumberLabel(SUMBER_LABEL_KARTU, 'retur_penjualan')).toBe('retur_penjualan')
    expect(sumberLabel(SUMBER_LABEL_MUTASI, 'retur_penjualan')).toBe('Retur penjualan')
    expect(sumberLabel(SUMBER_LABEL_KARTU, 'batal_retur')).toBe('batal_retur')
    expect(sumberLabel(SUMBER_LABEL_KARTU, 'pembelian_edit')).toBe('pembelian_edit')
    expect(sumberLabel(SUMBER_LABEL_MUTASI, 'pembelian_edit')).toBe('Edit pembelian')
    expect(sumberLabel(SUMBER_LABEL_MUTASI, '')).toBe('-')
    expect(sumberLabel(SUMBER_LABEL_MUTASI, 'toString')).toBe('toString')
  })

  it('offers every source of the log in its order after "Semua sumber"', () => {
    expect(SUMBER_FILTER.map(s => s.value)).toEqual([
      null,
      'penjualan',
      'void_penjualan',
      'retur_penjualan',
      'batal_retur',
      'pembelian',
      'pembelian_edit',
      'void_pembelian',
      'stok_awal',
      'penyesuaian',
      'opname',
    ])
    expect(SUMBER_FILTER[0].title).toBe('Semua sumber')
    expect(SUMBER_FILTER[10].title).toBe('Stok opname')
  })
})

describe('stock card balance warning', () => {
  const card = { saldo_akhir: 1200, stok_sekarang: 1195 }
  it.each([
    ['2025-03-31', '2025-03-31', true],
    ['2025-04-02', '2025-03-31', true],
    ['2025-03-30', '2025-03-31', false],
  ])('range ending %s with today %s warns: %s', (end, today, warns) => {
    expect(saldoBerbeda(card, end, today)).toBe(warns)
  })

  it('never warns when the figures agree or without a card', () => {
    expect(saldoBerbeda({ saldo_akhir: 5, stok_sekarang: 5 }, '2099-01-01', '2025-03-31')).toBe(false)
    expect(saldoBerbeda(null, '2099-01-01', '2025-03-31')).toBe(false)
  })

  it('names both figures and the check to run', () => {
    expect(saldoPeringatan(card)).toBe(
      'Saldo akhir kartu (1.200) berbeda dari stok produk saat ini (1.195). Jalankan "Cek Konsistensi Stok" di Pengaturan.',
    )
  })
})
