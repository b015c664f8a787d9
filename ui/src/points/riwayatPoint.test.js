import { describe, expect, it } from 'vitest'
import { entryTitle, formatWaktu, lastPage } from './riwayatPoint'

describe('point history rows', () => {
  it('titles a row by its description, or by its kind when it has none', () => {
    expect(entryTitle({ tipe: 'kredit', keterangan: 'Point dari pembelian' })).toBe('Point dari pembelian')
    expect(entryTitle({ tipe: 'kredit', keterangan: '' })).toBe('Point didapat')
    expect(entryTitle({ tipe: 'debit', keterangan: null })).toBe('Point digunakan')
  })

  it('counts the pages, at least one', () => {
    expect(lastPage(16, 15)).toBe(2)
    expect(lastPage(15, 15)).toBe(1)
    expect(lastPage(0, 15)).toBe(1)
    expect(lastPage(31, 0)).toBe(1)
  })

  it('writes stored times in the id-ID form with hour and minute', () => {
    const expected = new Intl.DateTimeFormat('id-ID', {
      day: '2-digit',
      month: 'short',
      year: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    }).format(new Date(2025, 2, 10, 14, 5))
    expect(formatWaktu('2025-03-10 14:05:09')).toBe(expected)
    expect(formatWaktu('2025-03-10')).toContain('2025')
    expect(formatWaktu(null)).toBe('')
  })
})
