import { describe, expect, it } from 'vitest'
import { contrastRatio, hexToRgb, readableFill, readableShade, shadeBehind } from './color'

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

describe('readable shades', () => {
  const tinted = (shade, ground) => {
    const [s, g] = [shade, ground].map(h => hexToRgb(h).split(',').map(Number))
    return `#${s.map((c, i) => Math.round(c * 0.16 + g[i] * 0.84).toString(16).padStart(2, '0')).join('')}`
  }

  it('measures contrast as the accessibility guidelines do', () => {
    expect(contrastRatio('#FFFFFF', '#000000')).toBeCloseTo(21, 5)
    expect(contrastRatio('#777777', '#FFFFFF')).toBeCloseTo(4.48, 2)
    expect(contrastRatio('#FFFFFF', '#777777')).toBe(contrastRatio('#777777', '#FFFFFF'))
  })

  it.each([
    ['#7367F0', '#FFFFFF'],
    ['#A8AAAE', '#FFFFFF'],
    ['#FF9F43', '#FFFFFF'],
    ['#FFB400', '#FFFFFF'],
    ['#7367F0', '#2F3349'],
    ['#A8AAAE', '#2F3349'],
    ['#1E1E1E', '#2F3349'],
  ])('deepens or brightens %s until it reads at 4.5:1 over its tint on %s', (color, ground) => {
    const shade = readableShade(color, ground)
    expect(contrastRatio(shade, tinted(shade, ground))).toBeGreaterThanOrEqual(4.5)
  })

  it('keeps a colour that reads already', () => {
    expect(readableShade('#17693C', '#FFFFFF')).toBe('#17693C')
  })
})

describe('readable fills', () => {
  it.each([
    ['#28C76F', { fill: '#28C76F', text: '#2F2B3D' }],
    ['#FF9F43', { fill: '#FF9F43', text: '#2F2B3D' }],
    ['#00CFE8', { fill: '#00CFE8', text: '#2F2B3D' }],
    ['#17693C', { fill: '#17693C', text: '#FFFFFF' }],
    ['#7367F0', { fill: '#6D62E4', text: '#FFFFFF' }],
    ['#EA5455', { fill: '#C74748', text: '#FFFFFF' }],
  ])('fills with %s, or its nearest deeper shade when neither text reads on it', (color, drawn) => {
    expect(readableFill(color, '#2F2B3D')).toEqual(drawn)
    expect(contrastRatio(drawn.text, drawn.fill)).toBeGreaterThanOrEqual(4.5)
  })

  it.each([
    ['#8A7BFF', '#FFFFFF'],
    ['#8A7BFF', '#2F2B3D'],
    ['#FFB400', '#FFFFFF'],
    ['#1E1E1E', '#2F2B3D'],
  ])('deepens or pales %s until %s reads on it', (color, text) => {
    expect(contrastRatio(text, shadeBehind(color, text))).toBeGreaterThanOrEqual(4.5)
  })
})
