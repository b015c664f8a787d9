import { describe, expect, it } from 'vitest'
import {
  autofillPrices,
  barcodeClash,
  barcodeRules,
  conversionHint,
  defaultUnit,
  diskonRules,
  fileName,
  hargaBeliRules,
  hargaJualRules,
  kodeRules,
  konversiRules,
  newRow,
  positiveId,
  produkRecord,
  rowFromDetail,
  stokAwalLine,
  unitCheck,
  unitChoices,
} from './produkForm'

// The first message of a field's rules, or true.
const check = (rules, value) => {
  for (const rule of rules) {
    const r = rule(value)
    if (r !== true) return r
  }
  return true
}

const SATUAN = [
  { id_satuan: 2, nama_satuan: 'BOX' },
  { id_satuan: 1, nama_satuan: 'Pcs' },
  { id_satuan: 3, nama_satuan: 'PAK' },
]

describe('field rules', () => {
  it.each([
    [kodeRules, null, 'Wajib diisi'],
    [kodeRules, '   ', 'Wajib diisi'],
    [kodeRules, ` ${'K'.repeat(50)} `, true],
    [kodeRules, 'K'.repeat(51), 'Maksimal 50 karakter'],
    [kodeRules, 'BRS 01', 'Tanpa spasi; hanya huruf, angka, - _ . /'],
    [kodeRules, 'a-Z_0.9/x', true],
    [barcodeRules, '', true],
    [barcodeRules, '   ', 'Tanpa spasi; hanya huruf, angka, - _ . /'],
    [barcodeRules, '8991002', true],
    [barcodeRules, 'B'.repeat(51), 'Maksimal 50 karakter'],
    [hargaBeliRules, '', true],
    [hargaBeliRules, '-1', 'Tidak boleh negatif'],
    [hargaJualRules, '', 'Wajib diisi'],
    [hargaJualRules, '0', true],
    [hargaJualRules, -5, 'Tidak boleh negatif'],
    [diskonRules, '', true],
    [diskonRules, '100', true],
    [diskonRules, '100.5', '0–100'],
    [diskonRules, '-0.5', '0–100'],
  ])('%#: %j gives %j', (rules, value, expected) => {
    expect(check(rules, value)).toBe(expected)
  })

  it('asks a whole conversion of at least 1, and at least 2 after the first row', () => {
    expect(check(konversiRules(0), '1')).toBe(true)
    expect(check(konversiRules(0), '')).toBe('Bilangan bulat ≥ 1')
    expect(check(konversiRules(1), '2.5')).toBe('Bilangan bulat ≥ 1')
    expect(check(konversiRules(1), '1')).toBe('Satuan lain harus ≥ 2')
    expect(check(konversiRules(1), 12)).toBe(true)
  })
})

describe('unit rows', () => {
  it('starts a new product with the unit named pcs in any case, else the first', () => {
    expect(defaultUnit(SATUAN).id_satuan).toBe(1)
    expect(defaultUnit(SATUAN.filter(s => s.id_satuan !== 1)).id_satuan).toBe(2)
    expect(defaultUnit([])).toBe(null)
  })

  it('fills empty or zero prices of a pack row from the base row, keeping typed ones', () => {
    const rows = [
      newRow({ id_satuan: 1, konversi: 1, harga_beli: '1250', harga_jual: 1500.5 }),
      newRow({ id_satuan: 2, konversi: '12', harga_beli: '', harga_jual: '0' }),
      newRow({ id_satuan: 3, konversi: 6, harga_beli: '7000', harga_jual: '' }),
      newRow({ id_satuan: 4, konversi: 1, harga_beli: '', harga_jual: '' }),
    ]
    autofillPrices(rows, 1)
    autofillPrices(rows, 2)
    autofillPrices(rows, 3)
    expect([rows[1].harga_beli, rows[1].harga_jual]).toEqual([15000, 18006])
    expect([rows[2].harga_beli, rows[2].harga_jual]).toEqual(['7000', 9003])
    expect([rows[3].harga_beli, rows[3].harga_jual]).toEqual(['', ''])
    const noBasePrice = [newRow({ konversi: 1, harga_beli: '0', harga_jual: '' }), newRow({ konversi: 10 })]
    autofillPrices(noBasePrice, 1)
    expect([noBasePrice[1].harga_beli, noBasePrice[1].harga_jual]).toEqual(['', ''])
  })

  it('offers each row the units no other row has chosen and explains a pack', () => {
    const rows = [newRow({ id_satuan: 1, konversi: 1 }), newRow({ id_satuan: 2, konversi: 12 }), newRow({ konversi: 2 })]
    expect(unitChoices(SATUAN, rows, 1).map(s => s.id_satuan)).toEqual([2, 3])
    expect(conversionHint(SATUAN, rows, 1)).toBe('1 BOX = 12 Pcs')
    expect(conversionHint(SATUAN, rows, 2)).toBe('1 satuan = 2 Pcs')
    expect(conversionHint(SATUAN, rows, 0)).toBe('')
    rows[0].id_satuan = null
    expect(conversionHint(SATUAN, rows, 1)).toBe('1 BOX = 12 satuan dasar')
  })

  it('flags the barcode looked at second when two rows differ only in case', () => {
    const rows = [newRow({ kode_produk: 'abc-1' }), newRow({ kode_produk: ' ABC-1 ' }), newRow({ kode_produk: '' })]
    expect(barcodeClash(rows, 1)).toBe('Barcode sama dengan satuan lain di form ini')
    expect(barcodeClash(rows, 2)).toBe('')
  })

  it('checks the base unit before the repeated unit', () => {
    expect(unitCheck([newRow({ id_satuan: 1, konversi: 2 })])).toBe('Wajib ada satuan dasar (konversi = 1)')
    // No units at all: refused unless the product is stored without units.
    expect(unitCheck([])).toBe('Wajib ada satuan dasar (konversi = 1)')
    expect(unitCheck([], true)).toBe('')
    expect(unitCheck([newRow({ id_satuan: 1, konversi: 2 })], true)).toBe('Wajib ada satuan dasar (konversi = 1)')
    expect(unitCheck([newRow({ id_satuan: 1, konversi: 1 }), newRow({ id_satuan: 1, konversi: '1' })])).toBe(
      'Hanya boleh ada satu satuan dasar (konversi = 1)',
    )
    expect(unitCheck([newRow({ id_satuan: 1, konversi: 1 }), newRow({ id_satuan: 1, konversi: 12 })])).toBe(
      'Satuan yang sama dipilih lebih dari satu kali',
    )
    expect(unitCheck([newRow({ id_satuan: 1, konversi: 1 }), newRow({ id_satuan: 2, konversi: 12 })])).toBe('')
  })

  it('copies units without their ids, barcodes or use, and locks a base first row', () => {
    const unit = { id: 9, id_satuan: 1, kode_produk: '899', harga_beli: 100, harga_jual: 150, konversi: 1, diskon: 2, dipakai: true }
    const edit = rowFromDetail(unit, 0)
    expect([edit.id, edit.kode_produk, edit.dipakai, edit._lockedBase]).toEqual([9, '899', true, true])
    const copy = rowFromDetail(unit, 0, true)
    expect([copy.id, copy.kode_produk, copy.dipakai, copy._lockedBase]).toEqual([null, '', false, true])
    expect(rowFromDetail({ ...unit, kode_produk: null }, 1)._lockedBase).toBe(false)
  })
})

describe('the saved record', () => {
  const fields = {
    kode_produk: ' GLA-1 ',
    nama_produk: ' Gula Pasir ',
    id_kategori: 3,
    merk: '  ',
    is_active: 1,
    stok_awal: '2.5',
    stok_awal_id_satuan: 2,
  }
  const rows = [
    newRow({ id: 4, id_satuan: 1, kode_produk: ' 899 ', harga_beli: '1000.5', harga_jual: '1500', konversi: '1', diskon: '2.5' }),
    newRow({ id_satuan: 2, kode_produk: '', harga_beli: '', harga_jual: '17000', konversi: 12, diskon: '' }),
  ]

  it('has the keys of ProdukInput in order, trimmed and rounded', () => {
    const record = produkRecord(fields, rows, { withOpeningStock: true })
    expect(Object.keys(record)).toEqual([
      'kode_produk',
      'nama_produk',
      'id_kategori',
      'merk',
      'is_active',
      'satuan',
      'stok_awal',
      'stok_awal_id_satuan',
    ])
    expect(Object.keys(record.satuan[0])).toEqual(['id', 'id_satuan', 'kode_produk', 'harga_beli', 'harga_jual', 'konversi', 'diskon'])
    expect(record).toEqual({
      kode_produk: 'GLA-1',
      nama_produk: 'Gula Pasir',
      id_kategori: 3,
      merk: null,
      is_active: true,
      satuan: [
        { id: 4, id_satuan: 1, kode_produk: '899', harga_beli: 1001, harga_jual: 1500, konversi: 1, diskon: 2.5 },
        { id: null, id_satuan: 2, kode_produk: null, harga_beli: 0, harga_jual: 17000, konversi: 12, diskon: 0 },
      ],
      stok_awal: 3,
      stok_awal_id_satuan: 2,
    })
  })

  it('sends no opening stock from an edit, nor without a quantity above 0', () => {
    const edit = produkRecord(fields, rows, { withOpeningStock: false })
    expect([edit.stok_awal, edit.stok_awal_id_satuan]).toEqual([null, null])
    const none = produkRecord({ ...fields, stok_awal: '0' }, rows, { withOpeningStock: true })
    expect([none.stok_awal, none.stok_awal_id_satuan]).toEqual([null, null])
  })

  it('shows the opening stock in base units', () => {
    expect(stokAwalLine(SATUAN, rows, '5', 2)).toBe(' = 60 Pcs (disimpan dalam satuan dasar)')
    expect(stokAwalLine(SATUAN, rows, '5', null)).toBe('')
    expect(stokAwalLine(SATUAN, [newRow({ id_satuan: 3, konversi: '' })], '1500', 3)).toBe(
      ' = 1.500 PAK (disimpan dalam satuan dasar)',
    )
  })
})

describe('routes and files', () => {
  it.each([
    ['7', 7],
    ['0', null],
    ['abc', null],
    ['-3', null],
    ['2.5', null],
    [undefined, null],
    [['12'], 12],
  ])('reads %j as %j', (value, expected) => {
    expect(positiveId(value)).toBe(expected)
  })

  it('names a picked file by the last part of its path', () => {
    expect(fileName('/home/toko/Gambar/gula.png')).toBe('gula.png')
    expect(fileName('C:\\Users\\toko\\kopi.webp')).toBe('kopi.webp')
  })
})
