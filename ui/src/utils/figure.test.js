import { describe, expect, it } from 'vitest'
import { FIGURE_INVALID, FIGURE_MAX, FIGURE_NOT_NEGATIVE, FIGURE_NOT_WHOLE, formatFigure, readFigure, typeFigure } from './figure'

// Types `keys` one at a time into an empty field, as a person does.
function typeKeys(keys, options = {}) {
  let text = ''
  for (const key of keys) {
    const typed = typeFigure(text + key, text.length + 1, options)
    text = typed.text
  }
  return text
}

describe('reading a typed figure', () => {
  it.each([
    ['5.000', {}, 5000, null],
    ['3.500', {}, 3500, null],
    ['150.000', {}, 150000, null],
    ['12', {}, 12, null],
    ['5000', {}, 5000, null],
    ['1.234.567', {}, 1234567, null],
    [' 0 ', {}, 0, null],
    ['', {}, null, null],
    ['   ', {}, null, null],
    ['1.5', {}, Number.NaN, FIGURE_INVALID],
    ['1.50', {}, Number.NaN, FIGURE_INVALID],
    ['1.5000', {}, Number.NaN, FIGURE_INVALID],
    ['.500', {}, Number.NaN, FIGURE_INVALID],
    ['5.', {}, Number.NaN, FIGURE_INVALID],
    ['12a', {}, Number.NaN, FIGURE_INVALID],
    ['1,5', {}, Number.NaN, FIGURE_NOT_WHOLE],
    ['1,5', { fraction: 1 }, 1.5, null],
    ['2,25', { fraction: 2 }, 2.25, null],
    ['2,25', { fraction: 1 }, Number.NaN, FIGURE_INVALID],
    ['1.000,5', { fraction: 1 }, 1000.5, null],
    ['-1', {}, Number.NaN, FIGURE_NOT_NEGATIVE],
    ['-1', { negative: true }, -1, null],
    ['-1.000', { negative: true }, -1000, null],
    ['9.007.199.254.740.991', {}, FIGURE_MAX, null],
    ['9.007.199.254.740.992', {}, Number.NaN, FIGURE_INVALID],
    ['99999999999999999999', {}, Number.NaN, FIGURE_INVALID],
    // No character a figure does not hold is read as nothing.
    ['1e3', {}, Number.NaN, FIGURE_INVALID],
    ['0x10', {}, Number.NaN, FIGURE_INVALID],
    ['1O.000', {}, Number.NaN, FIGURE_INVALID],
    ['5o0.000', {}, Number.NaN, FIGURE_INVALID],
    ['12_500', {}, Number.NaN, FIGURE_INVALID],
    ['Infinity', {}, Number.NaN, FIGURE_INVALID],
    ['5.000Rp', {}, Number.NaN, FIGURE_INVALID],
    ['10%', {}, Number.NaN, FIGURE_INVALID],
    ['5,', {}, Number.NaN, FIGURE_INVALID],
    [',-', {}, Number.NaN, FIGURE_INVALID],
    ['12,-5', {}, Number.NaN, FIGURE_INVALID],
    // What stands around a figure.
    ['Rp 5.000', {}, 5000, null],
    ['rp5.000', {}, 5000, null],
    ['5 000', {}, 5000, null],
    ['5\u00a0000', {}, 5000, null],
    [' Rp\u00a012.500 ', {}, 12500, null],
    ['10%', { percent: true }, 10, null],
    ['2,5 %', { fraction: 2, percent: true }, 2.5, null],
    ['10%%', { percent: true }, Number.NaN, FIGURE_INVALID],
    // A whole figure written with its cents, or as a price tag writes it.
    ['5.000,00', {}, 5000, null],
    ['12.500,00', {}, 12500, null],
    ['Rp 12.500,00', {}, 12500, null],
    ['Rp 12.500,-', {}, 12500, null],
    ['12.500,-', { fraction: 2 }, 12500, null],
    ['-5.000,-', { negative: true }, -5000, null],
    ['12.500,50', {}, Number.NaN, FIGURE_NOT_WHOLE],
    ['12,50', { fraction: 1 }, 12.5, null],
    ['12,55', { fraction: 1 }, Number.NaN, FIGURE_INVALID],
  ])('%j %j reads %s', (text, options, value, error) => {
    const read = readFigure(text, options)
    expect(read.value).toBe(value)
    expect(read.error).toBe(error)
  })
})

describe('showing a figure', () => {
  it.each([
    [5000, {}, '5.000'],
    [0, {}, '0'],
    [null, {}, ''],
    [undefined, {}, ''],
    ['', {}, ''],
    ['24500', {}, '24.500'],
    [Number.NaN, {}, ''],
    [-1, {}, '-1'],
    [2.5, { fraction: 1 }, '2,5'],
    [2, { fraction: 2 }, '2'],
    ['12.5', { fraction: 2 }, '12,5'],
    [FIGURE_MAX, {}, '9.007.199.254.740.991'],
  ])('%j %j shows %j', (value, options, text) => {
    expect(formatFigure(value, options)).toBe(text)
  })

  it('reads back every figure it shows', () => {
    for (const n of [0, 7, 999, 1000, 24500, 1234567, FIGURE_MAX]) expect(readFigure(formatFigure(n)).value).toBe(n)
  })
})

describe('typing a figure key by key', () => {
  it.each([
    ['3.500', {}, '3.500', 3500],
    ['5.000', {}, '5.000', 5000],
    ['150.000', {}, '150.000', 150000],
    ['250000', {}, '250.000', 250000],
    ['12', {}, '12', 12],
    ['1.5', {}, '1.5', Number.NaN],
    ['1,5', {}, '1,5', Number.NaN],
    ['1,5', { fraction: 1 }, '1,5', 1.5],
    ['Rp5.000', {}, '5.000', 5000],
    ['-1', {}, '-1', Number.NaN],
    ['-1', { negative: true }, '-1', -1],
    ['3.5000', {}, '35.000', 35000],
    ['1.500,00', {}, '1.500,00', 1500],
    ['12.500,-', {}, '12.500,-', 12500],
    ['1O.000', {}, '1O.000', Number.NaN],
    ['5o0.000', {}, '5o0.000', Number.NaN],
    ['1e3', {}, '1e3', Number.NaN],
    ['0x10', {}, '0x10', Number.NaN],
    ['Rp 12.500', {}, '12.500', 12500],
    ['15%', { percent: true }, '15', 15],
    ['15%', {}, '15%', Number.NaN],
    ['1.500,5', { fraction: 1 }, '1.500,5', 1500.5],
  ])('%j %j shows %j and reads %s', (keys, options, shown, value) => {
    const text = typeKeys(keys, options)
    expect(text).toBe(shown)
    expect(readFigure(text, options).value).toBe(value)
  })

  it('keeps the caret behind the digit just typed when a group forms', () => {
    // "1.000" with the caret after "1": typing 2 makes "12.000".
    expect(typeFigure('12.000', 2)).toEqual({ text: '12.000', caret: 2 })
    // "9.000" with the caret after the 9: typing 5 gives "95.000" with the caret after the 5.
    expect(typeFigure('95.000', 2)).toEqual({ text: '95.000', caret: 2 })
    // "999" + "9" at the end regroups, the caret staying at the end.
    expect(typeFigure('9999', 4)).toEqual({ text: '9.999', caret: 5 })
  })

  it('keeps a pasted comma or minus for the field to refuse, never running the digits together', () => {
    expect(readFigure(typeFigure('Rp 1.500,50').text)).toEqual({ value: Number.NaN, error: FIGURE_NOT_WHOLE })
    expect(readFigure(typeFigure('Rp 1.500,00').text)).toEqual({ value: 1500, error: null })
    expect(readFigure(typeFigure('-3').text)).toEqual({ value: Number.NaN, error: FIGURE_NOT_NEGATIVE })
    expect(readFigure(typeFigure('50.000,4').text).value).toBeNaN()
  })

  it('keeps a pasted letter where it stands, the caret with it', () => {
    expect(typeFigure('1O.000', 2)).toEqual({ text: '1O.000', caret: 2 })
    expect(typeFigure('5\u00a0000', 5)).toEqual({ text: '5.000', caret: 5 })
  })

  it('regroups what is left after a deletion', () => {
    expect(typeFigure('35.00', 5, { deleting: true })).toEqual({ text: '3.500', caret: 5 })
    expect(typeFigure('3.00', 1, { deleting: true })).toEqual({ text: '300', caret: 1 })
    expect(typeFigure('', 0, { deleting: true })).toEqual({ text: '', caret: 0 })
  })
})
