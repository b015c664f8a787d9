import { describe, expect, it } from 'vitest'
import { formatAngka, formatRupiah } from './format'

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
