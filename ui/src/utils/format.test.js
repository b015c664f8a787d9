import { describe, expect, it } from 'vitest'
import { formatAngka, formatKompak, formatRupiah, formatTanggal } from './format'

describe('formatAngka and formatRupiah', () => {
  it.each([
    [1234567.5, '1.234.568'],
    [-1500, '-1.500'],
    [999, '999'],
    [1000, '1.000'],
    ['2500', '2.500'],
    [0.5, '1'],
    [2.5, '3'],
    [-2.5, '-2'],
    [-0.4, '0'],
    [0, '0'],
    ['', '0'],
    [null, '0'],
    [undefined, '0'],
    ['abc', '0'],
    [NaN, '0'],
    [Infinity, '0'],
    [1234567890123, '1.234.567.890.123'],
    [-100000, '-100.000'],
  ])('%j is written %s', (value, text) => {
    expect(formatAngka(value)).toBe(text)
    expect(formatRupiah(value)).toBe(`Rp ${text}`)
  })
})

describe('formatTanggal', () => {
  it.each([
    ['2026-03-05 08:15:00', '05 Mar 2026'],
    ['2026-08-17', '17 Agu 2026'],
    ['2026-05-01T23:59:59', '01 Mei 2026'],
    ['2026-02-30 10:00:00', '—'],
    ['', '—'],
    [null, '—'],
    [undefined, '—'],
    ['kemarin', '—'],
  ])('writes %j as %j', (value, text) => {
    expect(formatTanggal(value)).toBe(text)
  })
})

describe('formatKompak', () => {
  it.each([
    [2_500_000, '2.5jt'],
    [1_000_000, '1.0jt'],
    [999_999, '1000rb'],
    [250_000, '250rb'],
    [1_500, '2rb'],
    [999, '999'],
    [0, '0'],
    ['abc', '0'],
  ])('%j is written %s', (value, text) => {
    expect(formatKompak(value)).toBe(text)
  })
})
