import { describe, expect, it } from 'vitest'
import { PAGE_SIZE, kpiItems, payForm, paymentAmount, terbayar } from './tagihan'
import { pageCount } from '@/utils/paging'

describe('credit page figures', () => {
  it('counts at least one page of twenty', () => {
    expect(pageCount(41, PAGE_SIZE)).toBe(3)
    expect(pageCount(0, PAGE_SIZE)).toBe(1)
    expect(pageCount(undefined, PAGE_SIZE)).toBe(1)
  })

  it('takes a payment as the nearest whole number above zero', () => {
    expect(paymentAmount('1000.6')).toBe(1001)
    for (const text of ['', '   ', '0', '-5', 'abc', null, '0.4']) expect(paymentAmount(text)).toBeNull()
  })

  it('sums what was paid and starts the pay form from the remainder', () => {
    expect(terbayar({ uang_muka: 20_000, dibayar: 30_000, retur: 10_000 })).toBe(60_000)
    expect(payForm(40_000, new Date(2026, 0, 2))).toEqual({ jumlah: '40000', tanggal: '2026-01-02', catatan: '' })
    expect(payForm(0, new Date(2026, 0, 2)).jumlah).toBe('')
  })

  it('fills the three figure cards, the overdue one red only when there is any', () => {
    const cards = kpiItems('hutang', { total: 41, total_sisa: 1_500_000, jumlah_terlambat: 2 })
    expect(cards.map(c => [c.label, c.format(c.value), c.color])).toEqual([
      ['Total hutang belum lunas', 'Rp 1.500.000', 'primary'],
      ['Lewat jatuh tempo', '2 tagihan', 'error'],
      ['Tagihan ditampilkan', '41', undefined],
    ])
    expect(kpiItems('piutang', null).map(c => c.format(c.value))).toEqual(['Rp 0', '0 tagihan', '0'])
    expect(kpiItems('piutang', null)[1].color).toBeUndefined()
  })
})
