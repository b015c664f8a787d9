import { describe, expect, it } from 'vitest'
import { required, urutanRule, urutanText, urutanValue } from './masterRules'

describe('master form rules', () => {
  it.each([
    ['BOX', true],
    [' a ', true],
    ['', 'Wajib diisi'],
    ['   ', 'Wajib diisi'],
    [null, 'Wajib diisi'],
    [undefined, 'Wajib diisi'],
  ])('required(%j) gives %j', (value, answer) => {
    expect(required(value)).toBe(answer)
  })

  it.each([
    ['', true],
    [null, true],
    [undefined, true],
    ['0', true],
    ['9999', true],
    [12, true],
    ['10000', 'Isi angka 0–9999'],
    ['1.5', 'Isi angka 0–9999'],
    ['-1', 'Isi angka 0–9999'],
    [' 5', 'Isi angka 0–9999'],
    ['1e3', 'Isi angka 0–9999'],
    ['00009999', true],
  ])('urutanRule(%j) gives %j', (value, answer) => {
    expect(urutanRule(value)).toBe(answer)
  })

  it('sends an empty position as null and shows a missing one as empty text', () => {
    expect(urutanValue('')).toBeNull()
    expect(urutanValue(null)).toBeNull()
    expect(urutanValue('0')).toBe(0)
    expect(urutanValue('42')).toBe(42)
    expect(urutanText(null)).toBe('')
    expect(urutanText(0)).toBe('0')
    expect(urutanText(12000)).toBe('12000')
  })
})
