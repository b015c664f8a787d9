import { describe, expect, it } from 'vitest'
import {
  formValues,
  initials,
  memberData,
  memberDeleteText,
  nameColor,
  rowNumber,
  supplierData,
  supplierDeleteText,
} from './pagedMaster'

describe('initials', () => {
  it.each([
    ['Budi Santoso', 'BS'],
    ['budi santoso wijaya', 'BS'],
    ['  toko   maju  ', 'TM'],
    ['Ani', 'A'],
    ['élise ñora', 'ÉÑ'],
    ['😀 Senyum', '😀S'],
    ['', '?'],
    ['   ', '?'],
    [null, '?'],
    [undefined, '?'],
  ])('%j gives %j', (name, expected) => {
    expect(initials(name)).toBe(expected)
  })
})

describe('nameColor', () => {
  it.each([
    // "A" is 65: 65 % 6 = 5
    ['Ani', 'secondary'],
    ['Budi', 'primary'], // 66
    ['Citra', 'success'], // 67
    ['Dodi', 'info'], // 68
    ['Eka', 'warning'], // 69
    ['Fajar', 'error'], // 70
    ['a', 'success'], // 97
    ['', 'secondary'],
    [null, 'secondary'],
  ])('%j is %s', (name, color) => {
    expect(nameColor(name)).toBe(color)
  })
})

describe('data records sent', () => {
  it('sends a supplier name as typed and empty optional texts as null', () => {
    expect(supplierData({ nama: '  Toko Maju ', telepon: '', alamat: '   ' })).toEqual({
      nama: '  Toko Maju ',
      telepon: null,
      alamat: null,
    })
    expect(supplierData({ nama: 'PT Sinar', telepon: '0812 345', alamat: 'Jl. Merdeka 1' })).toEqual({
      nama: 'PT Sinar',
      telepon: '0812 345',
      alamat: 'Jl. Merdeka 1',
    })
    expect(Object.keys(supplierData({}))).toEqual(['nama', 'telepon', 'alamat'])
    expect(supplierData({})).toEqual({ nama: '', telepon: null, alamat: null })
  })

  it('sends a member code, telephone and address as null when empty', () => {
    expect(memberData({ nama: 'Ani ', kode_member: '', telepon: null, alamat: undefined })).toEqual({
      nama: 'Ani ',
      kode_member: null,
      telepon: null,
      alamat: null,
    })
    expect(memberData({ nama: 'Ani', kode_member: 'MBR-00007', telepon: '0812', alamat: 'Pasar' })).toEqual({
      nama: 'Ani',
      kode_member: 'MBR-00007',
      telepon: '0812',
      alamat: 'Pasar',
    })
    expect(Object.keys(memberData({}))).toEqual(['nama', 'kode_member', 'telepon', 'alamat'])
  })
})

describe('delete questions', () => {
  it.each([
    [{ nama: 'Toko "Maju"' }, 'Supplier "Toko "Maju"" akan dihapus permanen.'],
    [{ nama: null }, 'Supplier "" akan dihapus permanen.'],
  ])('supplier %j', (row, expected) => {
    expect(supplierDeleteText(row)).toBe(expected)
  })

  it.each([
    [{ nama: 'Ani', kode_member: 'MBR-00005' }, 'Member "Ani" (MBR-00005) akan dihapus permanen.'],
    [{ nama: 'Ani', kode_member: null }, 'Member "Ani" (-) akan dihapus permanen.'],
    [{ nama: null, kode_member: null }, 'Member "" (-) akan dihapus permanen.'],
  ])('member %j', (row, expected) => {
    expect(memberDeleteText(row)).toBe(expected)
  })
})

describe('form values and row numbers', () => {
  it('starts an edit form with the row values and empty text for null ones', () => {
    const row = { id_member: 3, nama: 'Ani', kode_member: null, telepon: '0812', alamat: null }
    expect(formValues(row, ['nama', 'kode_member', 'telepon', 'alamat'])).toEqual({
      nama: 'Ani',
      kode_member: '',
      telepon: '0812',
      alamat: '',
    })
  })

  it.each([
    [1, 250, 0, 1],
    [3, 250, 0, 501],
    [2, 100, 9, 110],
  ])('page %i of %i, position %i is number %i', (page, size, index, number) => {
    expect(rowNumber(page, size, index)).toBe(number)
  })
})
