// Barcodes drawn as SVG that stretches to fill its element exactly.
import { tanpaKarakterXmlTerlarang } from './xmlText'

let drawFn = null

// The drawing function (JsBarcode's signature: element, value, options).
export function setJsBarcode(fn) {
  drawFn = typeof fn === 'function' ? fn : null
}

const gambarFn = () => drawFn ?? (typeof globalThis.JsBarcode === 'function' ? globalThis.JsBarcode : null)

// GS1 check digit: weights 3 and 1 alternating from the rightmost digit (3).
export function angkaCek(digits) {
  let sum = 0
  const s = String(digits)
  for (let i = s.length - 1, w = 3; i >= 0; i--, w = 4 - w) sum += Number(s[i]) * w
  return (10 - (sum % 10)) % 10
}

const FORMAT_EAN = { 13: 'EAN13', 8: 'EAN8', 12: 'UPC' }

export function eanValid(code) {
  const s = String(code)
  return /^\d+$/.test(s) && s.length in FORMAT_EAN && angkaCek(s.slice(0, -1)) === Number(s.at(-1))
}

export const deteksiFormat = (code) => (eanValid(code) ? FORMAT_EAN[String(code).length] : 'CODE128')

const SVG_NS = 'http://www.w3.org/2000/svg'
const FONT_BARCODE = 'Arial, Helvetica, sans-serif'

function svgBaru() {
  return document.createElementNS(SVG_NS, 'svg')
}

function gambar(fn, value, format, w, h, tampil) {
  const ukur = svgBaru()
  fn(ukur, value, { format, width: 1, height: 50, displayValue: false, margin: 0 })
  const m = parseFloat(ukur.getAttribute('width'))
  if (!(m > 0)) throw new Error('lebar nol')
  const k = w / m
  const hm = h / k
  const fs = tampil ? Math.min(22, Math.max(6, hm * 0.24)) : 0
  const tinggiBatang = tampil ? Math.max(4, hm - (fs + 1.5)) : Math.max(4, hm)
  const svg = svgBaru()
  fn(svg, value, {
    format,
    width: 1,
    height: tinggiBatang,
    displayValue: tampil,
    fontSize: fs || 10,
    textMargin: 1,
    margin: 0,
    font: FONT_BARCODE,
  })
  const lebar = parseFloat(svg.getAttribute('width')) || m
  const tinggi = parseFloat(svg.getAttribute('height')) || tinggiBatang
  svg.setAttribute('viewBox', `0 0 ${lebar} ${tinggi}`)
  svg.setAttribute('preserveAspectRatio', 'none')
  svg.setAttribute('width', '100%')
  svg.setAttribute('height', '100%')
  svg.setAttribute('style', 'display:block')
  // The XML form: the label HTML is also placed inside an SVG image.
  return new XMLSerializer().serializeToString(svg)
}

// The barcode as SVG text for an element of w × h millimetres; the empty
// text when there is nothing to draw or it cannot be drawn.
export function barcodeSvg(value, w, h, tampilTeks = true) {
  const v = tanpaKarakterXmlTerlarang(value).trim()
  const fn = gambarFn()
  if (!v || !fn) return ''
  for (const format of [deteksiFormat(v), 'CODE128']) {
    try {
      return gambar(fn, v, format, w, h, tampilTeks !== false)
    } catch {
      // next format
    }
  }
  return ''
}
