import { describe, expect, it } from 'vitest'
import { bandingPeriode, formatPersen, tanggalIso } from './useLaporanFilter'

describe('report figures', () => {
  it.each([
    [0, 0, { selisih: 0, persen: 0, naik: true }],
    [50, 0, { selisih: 50, persen: 100, naik: true }],
    [50, 100, { selisih: -50, persen: -50, naik: false }],
    [150, -100, { selisih: 250, persen: 250, naik: true }],
  ])('compares %d with %d', (value, previous, result) => {
    expect(bandingPeriode(value, previous)).toEqual(result)
  })

  it('compares nothing without a previous value', () => {
    expect(bandingPeriode(5, null)).toBeUndefined()
    expect(bandingPeriode(5, undefined)).toBeUndefined()
  })

  it('writes percentages and dates the Indonesian and local way', () => {
    expect(formatPersen(12.345)).toBe('12,3%')
    expect(formatPersen('x')).toBe('0%')
    expect(tanggalIso(new Date(2024, 1, 9, 23, 59))).toBe('2024-02-09')
  })
})
