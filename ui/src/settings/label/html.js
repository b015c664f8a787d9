// Page geometry and the HTML of labels, pages and the print documents.
import { barcodeSvg } from './barcode'
import { angka, normalisasiKertas } from './paper'
import { tanpaKarakterXmlTerlarang } from './xmlText'

export const MAKS_BARIS_KONTINU = 60

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }
export const esc = (text) => tanpaKarakterXmlTerlarang(text).replace(/[&<>"']/g, (c) => ESC_MAP[c])

// Every {word} replaced by that value of the label data, or nothing.
export const isiTeks = (text, data) =>
  String(text ?? '').replace(/\{(\w+)\}/g, (_, key) => (data?.[key] == null ? '' : String(data[key])))

// Millimetres rounded to three decimals.
export function mm(n) {
  const r = Math.round(n * 1000) / 1000
  return `${r === 0 ? 0 : r}mm`
}

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))

export function ukuranHalaman(kertas, jumlah) {
  const k = normalisasiKertas(kertas)
  const strip = k.margin_kiri + k.kolom * k.label_w + (k.kolom - 1) * k.gap_x
  if (k.mode === 'lembar') return { lebar: k.halaman_w, tinggi: k.halaman_h, perHalaman: k.kolom * k.baris }
  if (k.kontinu) {
    const n = clamp(Math.ceil(Math.max(1, angka(jumlah, 0)) / k.kolom), 1, MAKS_BARIS_KONTINU)
    return { lebar: strip, tinggi: k.margin_atas + n * (k.label_h + k.gap_y), perHalaman: n * k.kolom }
  }
  return { lebar: strip, tinggi: k.margin_atas + k.label_h + k.gap_y, perHalaman: k.kolom }
}

// Pages of slots (label data, or null for an empty slot).
export function bagiHalaman(labels, kertas, mulai) {
  const k = normalisasiKertas(kertas)
  const { perHalaman } = ukuranHalaman(k, labels.length)
  const kosong = k.mode === 'lembar' ? clamp(Math.round(angka(mulai, 1)) - 1, 0, perHalaman - 1) : 0
  const slots = [...Array(kosong).fill(null), ...labels]
  const pages = []
  for (let i = 0; i < slots.length; i += perHalaman) {
    const page = slots.slice(i, i + perHalaman)
    while (page.length < perHalaman) page.push(null)
    pages.push(page)
  }
  return pages
}

export const jumlahHalaman = (labels, kertas, mulai) => bagiHalaman(labels, kertas, mulai).length

const kotakGaya = (x, y, w, h) => `left:${mm(x)};top:${mm(y)};width:${mm(w)};height:${mm(h)}`

const RATA_CSS = { tengah: 'center', kanan: 'right' }

function htmlElemen(e, data) {
  const kotak = kotakGaya(e.x, e.y, e.w, e.h)
  switch (e.tipe) {
    case 'barcode':
      return `<div class="lb-el" style="${kotak}">${barcodeSvg(isiTeks(e.isi, data), e.w, e.h, e.tampil_teks)}</div>`
    case 'garis':
      return `<div class="lb-el" style="${kotakGaya(e.x, e.y, Math.max(0.2, e.w), Math.max(0.2, e.h))};background:#000"></div>`
    case 'kotak':
      return `<div class="lb-el" style="${kotak};border:0.2mm solid #000"></div>`
    default: {
      const t = isiTeks(e.isi, data)
      if (!t) return ''
      const font = Number.isFinite(Number(e.font)) ? Number(e.font) : 8
      const gaya = [
        kotak,
        `font-size:${font}pt`,
        `font-weight:${e.tebal ? 700 : 400}`,
        e.miring ? 'font-style:italic' : '',
        e.coret ? 'text-decoration:line-through' : '',
        `text-align:${RATA_CSS[e.rata] ?? 'left'}`,
        `white-space:${e.banyak_baris === false ? 'nowrap' : 'pre-line'}`,
      ]
      return `<div class="lb-el lb-teks" style="${gaya.filter(Boolean).join(';')}">${esc(t)}</div>`
    }
  }
}

function htmlLabel(k, elemen, data, x, y) {
  const isi = elemen.map((e) => htmlElemen(e, data)).join('')
  return `<div class="lb-label" style="${kotakGaya(x, y, k.label_w, k.label_h)}">${isi}</div>`
}

// One label at the origin; offsets do not apply.
export function htmlLabelTunggal(kertas, elemen, data) {
  return htmlLabel(normalisasiKertas(kertas), elemen ?? [], data, 0, 0)
}

function htmlHalaman(k, elemen, page, ukuran, kelas) {
  const labels = page
    .map((data, f) => {
      if (data == null) return ''
      const kol = f % k.kolom
      const bar = Math.floor(f / k.kolom)
      const x = k.margin_kiri + kol * (k.label_w + k.gap_x) + k.offset_x
      const y = k.margin_atas + bar * (k.label_h + k.gap_y) + k.offset_y
      return htmlLabel(k, elemen, data, x, y)
    })
    .join('')
  return `<div class="${kelas}" style="width:${mm(ukuran.lebar)};height:${mm(ukuran.tinggi)}">${labels}</div>`
}

function htmlSemuaHalaman(kertas, elemen, labels, mulai, kelas, batas) {
  const k = normalisasiKertas(kertas)
  const ukuran = ukuranHalaman(k, labels.length)
  const pages = bagiHalaman(labels, k, mulai).slice(0, batas)
  return pages.map((page) => htmlHalaman(k, elemen ?? [], page, ukuran, kelas)).join('')
}

export const pratinjauHtml = (kertas, elemen, labels, mulai, semua = false) =>
  htmlSemuaHalaman(kertas, elemen, labels, mulai, 'lb-page lb-page-layar', semua ? Infinity : 1)

export const CSS_LABEL = [
  '.lb-page{position:relative;overflow:hidden;background:#fff;color:#000;box-sizing:border-box;' +
    'font-family:Arial, Helvetica, sans-serif}',
  '.lb-label{position:absolute;overflow:hidden;box-sizing:border-box}',
  '.lb-el{position:absolute;overflow:hidden;line-height:1.12;box-sizing:border-box}',
  '.lb-teks{overflow-wrap:anywhere;word-break:break-word}',
].join('\n')

export function dokumenCetak(kertas, elemen, labels, mulai, judul = 'Cetak Label') {
  const k = normalisasiKertas(kertas)
  const ukuran = ukuranHalaman(k, labels.length)
  const page = k.kontinu ? '@page{margin:0}' : `@page{size:${mm(ukuran.lebar)} ${mm(ukuran.tinggi)};margin:0}`
  const gaya = [
    page,
    'html,body{-webkit-print-color-adjust:exact;print-color-adjust:exact}',
    '@media print{html,body{margin:0;padding:0;background:#fff}}',
    CSS_LABEL,
    '.lb-page{break-after:page;page-break-after:always}',
    '.lb-page:last-child{break-after:auto;page-break-after:auto}',
  ].join('\n')
  const body = htmlSemuaHalaman(k, elemen, labels, mulai, 'lb-page', Infinity)
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${esc(judul)}</title><style>${gaya}</style></head><body>${body}</body></html>`
}

// A frame, tick marks every 5 mm along the top and left edges, a centre
// cross, the label size and the offsets: what the calibration page prints.
export function elemenKalibrasi(kertas) {
  const k = normalisasiKertas(kertas)
  const W = k.label_w
  const H = k.label_h
  const out = [{ tipe: 'kotak', x: 0, y: 0, w: W, h: H }]
  for (let v = 0; v <= W; v += 5) {
    out.push({ tipe: 'garis', x: Math.min(v, W - 0.2), y: 0, w: 0.2, h: v % 10 === 0 ? 3 : 1.5 })
  }
  for (let v = 0; v <= H; v += 5) {
    out.push({ tipe: 'garis', x: 0, y: Math.min(v, H - 0.2), w: v % 10 === 0 ? 3 : 1.5, h: 0.2 })
  }
  out.push({ tipe: 'garis', x: W / 2 - 3, y: H / 2 - 0.1, w: 6, h: 0.2 })
  out.push({ tipe: 'garis', x: W / 2 - 0.1, y: H / 2 - 3, w: 0.2, h: 6 })
  out.push({
    tipe: 'teks',
    isi: `${W} × ${H} mm`,
    x: 4,
    y: Math.max(3.5, H / 2 - 9),
    w: W - 8,
    h: 5,
    font: 8,
    tebal: true,
    rata: 'tengah',
    banyak_baris: false,
  })
  out.push({
    tipe: 'teks',
    isi: `offset X ${k.offset_x} · Y ${k.offset_y}`,
    x: 4,
    y: H / 2 + 4,
    w: W - 8,
    h: 4,
    font: 6,
    rata: 'tengah',
    banyak_baris: false,
  })
  return out
}

export function dokumenKalibrasi(kertas) {
  const k = normalisasiKertas(kertas)
  const labels = Array(ukuranHalaman(k, 1).perHalaman).fill({})
  return dokumenCetak(k, elemenKalibrasi(k), labels, 1, 'Uji Kalibrasi Label')
}

let gayaTerpasang = false

export function pasangGayaLabel() {
  if (gayaTerpasang || document.head.querySelector('style[data-label-engine]')) {
    gayaTerpasang = true
    return
  }
  const style = document.createElement('style')
  style.setAttribute('data-label-engine', '')
  style.textContent = `${CSS_LABEL}\n.lb-page-layar{box-shadow:0 1px 6px rgba(0,0,0,0.25)}`
  document.head.appendChild(style)
  gayaTerpasang = true
}
