import { describe, expect, it } from 'vitest'
import { customLabel, longTime, orderedRange, presetRange, sisaCell, timeCell, voidNotice } from './pembelianList'
import { pageCount, rangeText } from '@/utils/paging'

describe('purchase list', () => {
  const now = new Date(2026, 2, 5, 0, 30) // 5 March, just after local midnight

  it.each([
    ['hari-ini', ['2026-03-05', '2026-03-05']],
    ['kemarin', ['2026-03-04', '2026-03-04']],
    ['7-hari', ['2026-02-27', '2026-03-05']],
    ['30-hari', ['2026-02-04', '2026-03-05']],
    ['bulan-ini', ['2026-03-01', '2026-03-05']],
  ])('the chip %s covers %j in local dates', (key, range) => {
    expect(presetRange(key, now)).toEqual(range)
  })

  it('orders a typed range and labels it by day and short month', () => {
    expect(orderedRange('2026-03-09', '2026-03-01')).toEqual(['2026-03-01', '2026-03-09'])
    expect(customLabel('2026-03-01', '2026-03-09')).toBe('1 Mar – 9 Mar')
    expect(customLabel('2026-08-17', '2026-08-17')).toBe('17 Agu')
  })

  it('shows time, long time and the rest of a purchase', () => {
    expect(timeCell('2026-03-05 08:15:00')).toEqual({ time: '08:15', date: '5 Mar' })
    expect(longTime('2026-03-05 08:15:00')).toBe('Kamis, 5 Maret 2026 08:15')
    expect(sisaCell(0)).toEqual({ text: 'Lunas', color: 'success' })
    expect(sisaCell(2500)).toEqual({ text: 'Rp 2.500', color: 'error' })
    expect(sisaCell(-1000)).toEqual({ text: 'Rp 1.000', color: 'warning' })
  })

  it('counts pages and the shown range', () => {
    expect(pageCount(0, 100)).toBe(1)
    expect(pageCount(201, 100)).toBe(3)
    expect(rangeText(3, 100, 201)).toBe('201–201 dari 201')
    expect(rangeText(1, 100, 0)).toBe('0–0 dari 0')
  })

  it('tells a void and its warnings', () => {
    expect(voidNotice('F-1', [])).toEqual({ kind: 'success', text: 'Pembelian F-1 di-void' })
    expect(voidNotice('F-1', ['a', 'b'])).toEqual({ kind: 'warning', text: 'Pembelian F-1 di-void ⚠ a | b', timeout: 8000 })
  })
})
