import { describe, expect, it } from 'vitest'
import { hexToRgb } from './color'

describe('hexToRgb', () => {
  it.each([
    ['#7367F0', '115,103,240'],
    ['7367f0', '115,103,240'],
    ['#abc', '170,187,204'],
    ['ABC', '170,187,204'],
    ['#000000', '0,0,0'],
    ['#FFFFFF', '255,255,255'],
    ['red', null],
    ['#abcd', null],
    ['#7367F0 ', null],
    ['##abc', null],
    ['#ggg', null],
    ['', null],
    [null, null],
    [123, null],
  ])('%j gives %j', (hex, rgb) => {
    expect(hexToRgb(hex)).toBe(rgb)
  })
})
