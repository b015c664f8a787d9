import { describe, expect, it, vi } from 'vitest'
import { bulanTahunIni, selisihRupiah, stokMinimumNilai, sumbuPendek, terlaris, trend, tujuhHari } from './dashboard'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

describe('dashboard number rules', () => {
  it.each([
    ['-3', 0],
    ['2.6', 3],
    ['2.5', 3],
    ['', 0],
    ['abc', 0],
    [null, 0],
    ['1000000000', 1000000000],
  ])('saves the minimum stock typed as %o as %i', (typed, saved) => {
    expect(stokMinimumNilai(typed)).toBe(saved)
  })

  it.each([
    [2_500_000_000, true, '2,5 M'],
    [2_500_000_000, false, '2500 jt'],
    [-1_250_000, true, '1,3 jt'],
    [1_000_000, true, '1 jt'],
    [250_400, true, '250 rb'],
    [999.6, true, '1000'],
    [null, true, '0'],
  ])('writes %o on an axis (billions: %s) as %s', (value, milyar, text) => {
    expect(sumbuPendek(value, { milyar })).toBe(text)
  })

  it('prints trends with their sign; a rise of expenses is bad', () => {
    expect(trend(12.5)).toEqual({ icon: 'tabler-trending-up', color: 'success', text: '+12.5%' })
    expect(trend(-3)).toEqual({ icon: 'tabler-trending-down', color: 'error', text: '-3%' })
    expect(trend('x')).toEqual({ icon: 'tabler-trending-up', color: 'success', text: '+0%' })
    expect(trend(2500, { reversed: true, text: selisihRupiah })).toEqual({
      icon: 'tabler-trending-up',
      color: 'error',
      text: '+Rp 2.500',
    })
    expect(trend(-150000, { reversed: true, text: selisihRupiah })).toEqual({
      icon: 'tabler-trending-down',
      color: 'success',
      text: '-Rp 150.000',
    })
    expect(trend(0, { reversed: true, text: selisihRupiah }).color).toBe('success')
  })

  it('offers only the months of the current year', () => {
    const months = [
      { value: '2026-03', label: 'Maret 2026' },
      { value: '2025-12', label: 'Desember 2025' },
    ]
    expect(bulanTahunIni(months, new Date(2026, 5, 1))).toEqual([months[0]])
    expect(bulanTahunIni(null)).toEqual([])
  })

  it('shows five best sellers with bars against the largest, at least 1', () => {
    const six = [6, 5, 4, 3, 2, 1].map(q => ({ kode_produk: `P${q}`, total_terjual: q }))
    expect(terlaris(six).map(p => p.persen)).toEqual([100, (5 / 6) * 100, (4 / 6) * 100, 50, (2 / 6) * 100])
    expect(terlaris([{ kode_produk: 'A', total_terjual: 0 }])[0].persen).toBe(0)
  })

  it('lists the seven days ending today across a month end', () => {
    const days = tujuhHari(new Date(2026, 2, 3, 15, 0))
    expect(days.map(d => d.tanggal)).toEqual([
      '2026-02-25',
      '2026-02-26',
      '2026-02-27',
      '2026-02-28',
      '2026-03-01',
      '2026-03-02',
      '2026-03-03',
    ])
    expect(days[6].label).toBe(new Intl.DateTimeFormat('id-ID', { weekday: 'short' }).format(new Date(2026, 2, 3)))
  })
})
