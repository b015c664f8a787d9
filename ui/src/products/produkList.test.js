import { describe, expect, it } from 'vitest'
import { countCaption, filterActive, formatHarga, stockColor, unitContent } from './produkList'

describe('product list helpers', () => {
  it.each([
    [-3, 'error'],
    [0, 'error'],
    [1, 'warning'],
    [10, 'warning'],
    [11, 'success'],
  ])('colours a stock of %i %s', (stok, color) => {
    expect(stockColor(stok)).toBe(color)
  })

  it('counts the filter part only when a filter is active and narrows the list', () => {
    expect(countCaption({ total: 1250, filtered: 1250, active: false })).toBe('1.250 produk')
    expect(countCaption({ total: 1250, filtered: 1250, active: true })).toBe('1.250 produk')
    expect(countCaption({ total: 1250, filtered: 0, active: true })).toBe('1.250 produk • 0 hasil filter')
    expect(countCaption({ total: 1250, filtered: 12, active: true })).toBe('12 produk • 12 hasil filter')
  })

  it('treats a search, a category or another status as a filter', () => {
    expect(filterActive({ search: '  ', kategori: 0, status: 'aktif' })).toBe(false)
    expect(filterActive({ search: 'gula', kategori: 0, status: 'aktif' })).toBe(true)
    expect(filterActive({ search: '', kategori: 2, status: 'aktif' })).toBe(true)
    expect(filterActive({ search: '', kategori: 0, status: 'semua' })).toBe(true)
  })

  it('writes rupiah without decimals and a base unit as "dasar"', () => {
    expect(formatHarga(1234567).replace(/\s/g, ' ')).toBe('Rp 1.234.567')
    expect(formatHarga(null).replace(/\s/g, ' ')).toBe('Rp 0')
    expect(unitContent(1)).toBe('dasar')
    expect(unitContent(1000)).toBe('1.000')
  })
})
