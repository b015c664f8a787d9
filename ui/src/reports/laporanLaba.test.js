import { describe, expect, it } from 'vitest'
import { formBiaya, jumlahBiaya } from './biaya'
import { barisLabaRugi, bulanRentang, chartLabaKotor, peringatanLabaKotor, sortAwal, sortChoices, warnaSelisih } from './laporanLaba'

describe('profit-and-loss months', () => {
  it('splits a period longer than 31 days into months cut to the period', () => {
    expect(bulanRentang('2024-01-15', '2024-02-14')).toEqual([])
    expect(bulanRentang('2024-01-15', '2024-02-15')).toEqual([
      { label: '2024-01', start: '2024-01-15', end: '2024-01-31' },
      { label: '2024-02', start: '2024-02-01', end: '2024-02-15' },
    ])
  })

  it('gives 13 months for 366 days from mid-month, across a year end and a leap day', () => {
    const months = bulanRentang('2023-03-15', '2024-03-14')
    expect(months).toHaveLength(13)
    expect(months[0]).toEqual({ label: '2023-03', start: '2023-03-15', end: '2023-03-31' })
    expect(months[10]).toEqual({ label: '2024-01', start: '2024-01-01', end: '2024-01-31' })
    expect(months[11]).toEqual({ label: '2024-02', start: '2024-02-01', end: '2024-02-29' })
    expect(months[12]).toEqual({ label: '2024-03', start: '2024-03-01', end: '2024-03-14' })
  })
})

describe('detail sort and gross-profit rows', () => {
  it('offers the sort keys of each mode and starts lines by time, groups by profit', () => {
    expect(sortChoices('baris').map(c => c.value)).toEqual(['waktu', 'produk', 'subtotal', 'laba', 'qty'])
    expect(sortChoices('produk').map(c => `${c.title}:${c.value}`)).toEqual(['Laba:laba', 'Penjualan:penjualan', 'Qty:qty', 'Nama:produk'])
    expect([sortAwal('baris'), sortAwal('produk'), sortAwal('kategori')]).toEqual(['waktu', 'laba', 'laba'])
  })

  it('counts the losing rows and the rows sold below cost, each only when there is one', () => {
    const rows = [
      { rugi: true, bawah_modal: true },
      { rugi: true, bawah_modal: false },
      { rugi: false, bawah_modal: false },
    ]
    expect(peringatanLabaKotor(rows)).toBe('2 baris merugi. 1 baris pernah dijual di bawah harga beli.')
    expect(peringatanLabaKotor([{ rugi: false, bawah_modal: true }])).toBe('1 baris pernah dijual di bawah harga beli.')
    expect(peringatanLabaKotor(rows.slice(2))).toBe('')
  })

  it('charts every day but only the 15 most profitable products', () => {
    const rows = Array.from({ length: 40 }, (_, i) => ({ label: `P${i}`, laba: 40 - i }))
    const perProduk = chartLabaKotor(rows, 'produk')
    expect(perProduk.judul).toBe('Laba kotor tertinggi')
    expect(perProduk.categories).toHaveLength(15)
    expect(perProduk.series[0].data.slice(0, 2)).toEqual([40, 39])
    const perHari = chartLabaKotor(rows, 'hari')
    expect([perHari.judul, perHari.categories.length]).toEqual(['Laba kotor per hari', 40])
  })
})

const BARIS = {
  penjualan_kotor: 100000,
  diskon_promo: 5000,
  potongan_point: 1000,
  penjualan_bersih: 94000,
  hpp: 60000,
  laba_kotor: 34000,
  biaya_per_kategori: [
    { kategori: 'Listrik', total: 10000 },
    { kategori: 'Sewa', total: 20000 },
  ],
  total_biaya: 30000,
  kerugian_stok: 2500,
  laba_bersih: 4000,
  margin_kotor: 36.2,
  margin_bersih: 4.3,
}

describe('profit-and-loss statement', () => {
  it('lists the rows in order with the stock loss only while it is asked for', () => {
    const labels = on => barisLabaRugi(BARIS, null, on).map(r => r.label)
    expect(labels(true)).toEqual([
      'Penjualan Kotor (harga normal)',
      '(\u2212) Diskon Promo',
      '(\u2212) Potongan Point',
      'PENJUALAN BERSIH',
      '(\u2212) HPP',
      'LABA KOTOR',
      '(\u2212) Biaya Operasional',
      'Listrik',
      'Sewa',
      '(\u2212) Kerugian Stok (perkiraan)',
      'LABA BERSIH',
    ])
    expect(labels(false)).not.toContain('(\u2212) Kerugian Stok (perkiraan)')
    const rows = barisLabaRugi(BARIS, null, false)
    expect(rows.filter(r => r.margin !== undefined).map(r => [r.label, r.margin])).toEqual([
      ['LABA KOTOR', 36.2],
      ['LABA BERSIH', 4.3],
    ])
    expect(rows.every(r => r.prev === undefined)).toBe(true)
  })

  it('compares an expense category only with the same category of the previous period', () => {
    const lalu = { ...BARIS, biaya_per_kategori: [{ kategori: 'Sewa', total: 25000 }], total_biaya: 25000 }
    const rows = barisLabaRugi(BARIS, lalu, false)
    expect(rows.find(r => r.label === 'Listrik').prev).toBeUndefined()
    expect(rows.find(r => r.label === 'Sewa').prev).toBe(25000)
    expect(rows.find(r => r.label === '(\u2212) Biaya Operasional').prev).toBe(25000)
  })

  it.each([
    ['a cost that rose', { kind: 'minus', value: 10, prev: 5 }, 'text-error'],
    ['an expense category that fell', { kind: 'sub', value: 5, prev: 10 }, 'text-success'],
    ['an income that fell', { kind: 'total', value: 5, prev: 10 }, 'text-error'],
    ['an income that rose', { kind: '', value: 10, prev: 5 }, 'text-success'],
    ['no change', { kind: 'minus', value: 5, prev: 5 }, ''],
  ])('colours the change of %s', (_, row, colour) => {
    expect(warnaSelisih(row)).toBe(colour)
  })
})

describe('expense amounts', () => {
  it.each([
    ['', null],
    [null, null],
    ['0', null],
    ['0.4', null],
    ['-3', null],
    ['abc', null],
    ['0.5', 1],
    ['1500.6', 1501],
    ['1500.5', 1501],
    ['1500.4', 1500],
    [2500, 2500],
  ])('takes %j as %j', (typed, amount) => {
    expect(jumlahBiaya(typed)).toBe(amount)
  })

  it('starts a new expense today under "Lain-lain" and an edit from its row', () => {
    expect(formBiaya(null, new Date(2025, 1, 3, 23, 30))).toEqual({
      tanggal: '2025-02-03',
      kategori: 'Lain-lain',
      keterangan: '',
      jumlah: null,
    })
    const row = { id_pengeluaran: 7, tanggal: '2025-02-01', kategori: 'Sewa', keterangan: 'Ruko', jumlah: 500000 }
    expect(formBiaya(row)).toEqual({ tanggal: '2025-02-01', kategori: 'Sewa', keterangan: 'Ruko', jumlah: 500000 })
  })
})
