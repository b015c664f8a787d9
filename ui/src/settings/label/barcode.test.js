// @vitest-environment happy-dom
import JsBarcode from 'jsbarcode'
import { beforeAll, describe, expect, it, vi } from 'vitest'
import { angkaCek, barcodeSvg, deteksiFormat, eanValid, setJsBarcode } from './barcode'

beforeAll(() => {
  HTMLCanvasElement.prototype.getContext = () => ({ font: '', measureText: (t) => ({ width: 6 * t.length }) })
})

describe('deteksiFormat', () => {
  it.each([
    ['2000000000015', 'EAN13'],
    ['2000000000016', 'CODE128'],
    ['2000000000010', 'CODE128'],
    ['96385074', 'EAN8'],
    ['96385075', 'CODE128'],
    ['036000291452', 'UPC'],
    ['036000291453', 'CODE128'],
    ['20000000000A5', 'CODE128'],
    ['200000000001', 'CODE128'],
    ['12345', 'CODE128'],
    ['', 'CODE128'],
  ])('%s is drawn as %s', (code, format) => {
    expect(deteksiFormat(code)).toBe(format)
    expect(eanValid(code)).toBe(format !== 'CODE128')
  })

  it.each([
    ['200000000001', 5],
    ['9638507', 4],
    ['03600029145', 2],
    ['0', 0],
    ['1', 7],
  ])('the check digit of %s is %i', (digits, check) => {
    expect(angkaCek(digits)).toBe(check)
  })
})

describe('barcodeSvg', () => {
  it('stretches the drawing over the element', () => {
    setJsBarcode(JsBarcode)
    const svg = barcodeSvg(' 2000000000015 ', 40, 12, true)
    const el = new DOMParser().parseFromString(svg, 'image/svg+xml').documentElement
    expect(el.getAttribute('preserveAspectRatio')).toBe('none')
    expect(el.getAttribute('width')).toBe('100%')
    expect(el.getAttribute('height')).toBe('100%')
    expect(el.getAttribute('style')).toBe('display:block')
    expect(el.getAttribute('viewBox')).toMatch(/^0 0 \d+ \d+/)
    expect(el.getElementsByTagName('text').length).toBeGreaterThan(0)
    expect(barcodeSvg('2000000000015', 40, 12, false)).not.toContain('<text')
  })

  it('falls back to Code 128 and then to nothing', () => {
    const draw = vi.fn((svg, value, opts) => {
      if (opts.format !== 'CODE128') throw new Error('format')
      svg.setAttribute('width', '50px')
      svg.setAttribute('height', `${opts.height}px`)
    })
    setJsBarcode(draw)
    expect(barcodeSvg('2000000000015', 25, 10, false)).toContain('viewBox="0 0 50 20"')
    expect(draw.mock.calls.map((c) => c[2].format)).toEqual(['EAN13', 'CODE128', 'CODE128'])
    setJsBarcode(() => {
      throw new Error('never')
    })
    expect(barcodeSvg('ABC', 25, 10)).toBe('')
    // A drawing without width is no drawing.
    setJsBarcode(() => {})
    expect(barcodeSvg('ABC', 25, 10)).toBe('')
    setJsBarcode(JsBarcode)
    expect(barcodeSvg('   ', 25, 10)).toBe('')
    expect(barcodeSvg(null, 25, 10)).toBe('')
  })

  it('sizes the digits and bars from the element height', () => {
    const calls = []
    setJsBarcode((svg, value, opts) => {
      calls.push(opts)
      svg.setAttribute('width', '100px')
      svg.setAttribute('height', '10px')
    })
    // 100 modules over 20 mm: 0.2 mm per module, 10 mm is 50 modules high.
    barcodeSvg('X1', 20, 10, true)
    expect(calls[1]).toMatchObject({ width: 1, height: 50 - (12 + 1.5), displayValue: true, fontSize: 12, textMargin: 1, margin: 0 })
    calls.length = 0
    barcodeSvg('X1', 20, 0.4, true)
    expect(calls[1]).toMatchObject({ height: 4, fontSize: 6 })
    calls.length = 0
    barcodeSvg('X1', 20, 10, false)
    expect(calls[1]).toMatchObject({ height: 50, displayValue: false, fontSize: 10 })
    setJsBarcode(JsBarcode)
  })
})
