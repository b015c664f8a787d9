// Direct printing on the receipt printer: every label as a 1-bit raster at
// 203 dots per inch, framed in ESC/POS commands and sent RAW.
import { printRawBytes } from '@/settings/printService'
import { getAllSettings } from '@/settings/settingService'
import { CSS_LABEL, htmlLabelTunggal, mm } from './html'
import { normalisasiKertas } from './paper'
import { PESAN_TANPA_LABEL } from './printDialog'

export const DPI_PRINTER = 203
export const MAKS_LABEL_LANGSUNG = 2000
export const LABEL_PER_JOB = 20
const BARIS_PER_BAND = 128
const AMBANG_HITAM = 168
const MAKS_UMPAN = 40

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))
const pxPerMm = 96 / 25.4

// Dots across and down of one label for a print width in dots, and the scale
// from screen pixels to dots.
export function ukuranRaster(kertas, lebarCetak = 384) {
  const k = normalisasiKertas(kertas)
  const lebar = clamp(Math.round((k.label_w * DPI_PRINTER) / 25.4), 8, lebarCetak)
  const skala = lebar / (k.label_w * pxPerMm)
  const tinggi = Math.max(1, Math.round(k.label_h * pxPerMm * skala))
  return { lebar, tinggi, bytesPerBaris: Math.ceil(lebar / 8), skala }
}

// RGBA pixels to packed dots: grey below the threshold is black; the
// leftmost dot in the highest bit.
export function rasterDariPiksel(rgba, lebar, tinggi) {
  const bytesPerBaris = Math.ceil(lebar / 8)
  const data = new Uint8Array(bytesPerBaris * tinggi)
  for (let y = 0; y < tinggi; y++) {
    for (let x = 0; x < lebar; x++) {
      const i = (y * lebar + x) * 4
      const a = rgba[i + 3] / 255
      const abu = (0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2]) * a + 255 * (1 - a)
      if (abu < AMBANG_HITAM) data[y * bytesPerBaris + (x >> 3)] |= 0x80 >> (x & 7)
    }
  }
  return { lebar, tinggi, bytesPerBaris, data }
}

// Fully percent-encoded, so no character of the SVG can end the URL early.
const encodeDataUrl = (text) =>
  encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)

// The label is scaled with zoom rather than a transform: it is then laid out
// in printer dots, so every edge lands on the nearest dot. A transform scales
// a layout already snapped to screen pixels, which widens a bar by a dot.
export function svgLabel(kertas, elemen, data, lebarCetak = 384) {
  const k = normalisasiKertas(kertas)
  const { lebar, tinggi, skala } = ukuranRaster(k, lebarCetak)
  const blok =
    `<div xmlns="http://www.w3.org/1999/xhtml" style="position:relative;overflow:hidden;` +
    `width:${mm(k.label_w)};height:${mm(k.label_h)};background:#fff;color:#000;` +
    `font-family:Arial, Helvetica, sans-serif;zoom:${skala}">` +
    `<style>${CSS_LABEL}</style>${htmlLabelTunggal(k, elemen, data)}</div>`
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${lebar}" height="${tinggi}">` +
    `<foreignObject x="0" y="0" width="${lebar}" height="${tinggi}">${blok}</foreignObject></svg>`
  )
}

export const dataUrlSvg = (svg) => `data:image/svg+xml;charset=utf-8,${encodeDataUrl(svg)}`

function muatGambar(url) {
  return new Promise((resolve, reject) => {
    const img = new Image()
    img.onload = () => resolve(img)
    img.onerror = () => reject(new Error('Gagal menggambar label'))
    img.src = url
  })
}

export async function rasterLabel(kertas, elemen, data, lebarCetak = 384) {
  const { lebar, tinggi } = ukuranRaster(kertas, lebarCetak)
  const img = await muatGambar(dataUrlSvg(svgLabel(kertas, elemen, data, lebarCetak)))
  const canvas = document.createElement('canvas')
  canvas.width = lebar
  canvas.height = tinggi
  const ctx = canvas.getContext('2d', { willReadFrequently: true })
  ctx.fillStyle = '#fff'
  ctx.fillRect(0, 0, lebar, tinggi)
  ctx.drawImage(img, 0, 0, lebar, tinggi)
  return rasterDariPiksel(ctx.getImageData(0, 0, lebar, tinggi).data, lebar, tinggi)
}

export function escposRaster(rasters, { gapTitik = 0, potong = false, umpanAkhir = 4 } = {}) {
  const parts = [[27, 64, 27, 97, 0]]
  const gap = Math.round(gapTitik)
  for (const r of rasters) {
    const x = r.bytesPerBaris
    for (let y0 = 0; y0 < r.tinggi; y0 += BARIS_PER_BAND) {
      const rows = Math.min(BARIS_PER_BAND, r.tinggi - y0)
      parts.push([29, 118, 48, 0, x & 255, x >> 8, rows & 255, rows >> 8])
      parts.push(r.data.subarray(y0 * x, (y0 + rows) * x))
    }
    for (let sisa = gap; sisa > 0; sisa -= 255) parts.push([27, 74, Math.min(255, sisa)])
  }
  const umpan = Math.round(umpanAkhir)
  if (umpan > 0) parts.push([27, 100, Math.min(255, umpan)])
  if (potong) parts.push([29, 86, 65, 0])
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}

// Sends the labels (label data, repeated by quantity) to the receipt printer
// in jobs of LABEL_PER_JOB, one after another; answers the message to show.
export async function cetakLangsung(
  { labels, kertas, elemen, umpanPotong = 4, potong = false },
  render = rasterLabel,
) {
  if (!labels?.length) throw new Error(PESAN_TANPA_LABEL)
  if (labels.length > MAKS_LABEL_LANGSUNG) throw new Error('Maksimal 2.000 label sekali cetak langsung.')
  const settings = await getAllSettings()
  const row = Array.isArray(settings) ? settings[0] : undefined
  const printer = row?.printer_struk ?? ''
  if (!printer) {
    throw new Error('Printer belum diatur. Buka Pengaturan → tab Printer, lalu pilih printer struk/thermal.')
  }
  const lebarCetak = row?.lebar_kertas === '80mm' ? 576 : 384
  const k = normalisasiKertas(kertas)

  const sekali = new Map()
  const rasters = []
  for (const data of labels) {
    const key = JSON.stringify(data)
    if (!sekali.has(key)) sekali.set(key, await render(k, elemen, data, lebarCetak))
    rasters.push(sekali.get(key))
  }

  const gapTitik = Math.round((k.gap_y * DPI_PRINTER) / 25.4)
  const umpan = clamp(Math.round(Number(umpanPotong) || 0), 0, MAKS_UMPAN)
  for (let i = 0; i < rasters.length; i += LABEL_PER_JOB) {
    const terakhir = i + LABEL_PER_JOB >= rasters.length
    const bytes = escposRaster(rasters.slice(i, i + LABEL_PER_JOB), {
      gapTitik,
      potong: potong && terakhir,
      umpanAkhir: umpan,
    })
    await printRawBytes(printer, bytes)
  }
  return `${labels.length} label dikirim ke printer "${printer}".`
}
