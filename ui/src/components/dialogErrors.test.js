import { describe, expect, it } from 'vitest'
import { failureText, voidReasonReady } from './dialogErrors'
import { fieldId } from './fieldId'

describe('failureText', () => {
  it.each([
    ['Transaksi sudah void', 'Transaksi sudah void'],
    ['', ''],
    [new Error('Gagal'), 'Gagal'],
    [{ message: 'Gagal' }, 'Gagal'],
    [{ message: '' }, 'Gagal void transaksi'],
    [{}, 'Gagal void transaksi'],
    [null, 'Gagal void transaksi'],
    [undefined, 'Gagal void transaksi'],
    [42, 'Gagal void transaksi'],
  ])('%j shows %j', (error, text) => {
    expect(failureText(error, 'Gagal void transaksi')).toBe(text)
  })
})

describe('voidReasonReady', () => {
  it.each([
    ['ab  ', false],
    ['  ab', false],
    ['   ', false],
    ['', false],
    [null, false],
    [' ab  c ', true],
    ['abc', true],
  ])('%j is ready: %s', (reason, ready) => {
    expect(voidReasonReady(reason)).toBe(ready)
  })
})

describe('fieldId', () => {
  const random = () => 0.5 // "i" in base 36

  it.each([
    ['qty', 'Jumlah', 'app-text-field-qty'],
    [undefined, 'Jumlah', 'app-text-field-Jumlah-iiiii'],
    [undefined, undefined, undefined],
    ['', '', undefined],
  ])('id %j and label %j give %j', (id, label, expected) => {
    expect(fieldId('app-text-field-', id, label, random)).toBe(expected)
  })

  it('gives two unnamed fields of one label different ids', () => {
    expect(fieldId('app-select-', undefined, 'Satuan')).not.toBe(fieldId('app-select-', undefined, 'Satuan'))
  })
})
