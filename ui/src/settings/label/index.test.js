// @vitest-environment happy-dom
import { beforeAll, expect, it } from 'vitest'
import { E } from './index'

beforeAll(() => {
  HTMLCanvasElement.prototype.getContext = () => ({ font: '', measureText: (t) => ({ width: 6 * t.length }) })
})

it('offers the engine as one namespace with the barcode library set, not looked up globally', () => {
  for (const name of [
    'PRESET_KERTAS',
    'normalisasiKertas',
    'templateBawaan',
    'barcodeSvg',
    'dokumenCetak',
    'cetakDokumen',
    'bacaDesain',
    'rasterLabel',
    'escposRaster',
    'cetakLangsung',
  ]) {
    expect(E[name], name).toBeDefined()
  }
  // The library puts itself on the window too; the engine draws with the one it was given.
  const own = globalThis.JsBarcode
  globalThis.JsBarcode = () => {
    throw new Error('global')
  }
  try {
    expect(E.barcodeSvg('2000000000015', 30, 10, false)).toContain('<svg')
  } finally {
    globalThis.JsBarcode = own
  }
})
