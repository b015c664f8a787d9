// @vitest-environment happy-dom
import JsBarcode from 'jsbarcode'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { setJsBarcode } from './barcode'
import {
  bagiHalaman,
  dokumenCetak,
  dokumenKalibrasi,
  elemenKalibrasi,
  esc,
  htmlLabelTunggal,
  isiTeks,
  jumlahHalaman,
  mm,
  pratinjauHtml,
  ukuranHalaman,
} from './html'
import { dataUrlSvg, svgLabel } from './raster'
import { templateBawaan } from './templates'

// The test page has no canvas; JsBarcode measures its digits with one.
beforeAll(() => {
  HTMLCanvasElement.prototype.getContext = () => ({ font: '', measureText: (t) => ({ width: 6 * t.length }) })
  setJsBarcode(JsBarcode)
})

describe('isiTeks', () => {
  it.each([
    ['{nama} - {harga}', 'Kopi - Rp 1.000'],
    ['{tidak_ada}|{kosong}|{nol}', '||0'],
    ['{ nama }{nama-x}', '{ nama }{nama-x}'],
    ['{{nama}}', '{Kopi}'],
    ['tanpa variabel', 'tanpa variabel'],
  ])('%s gives %s', (text, out) => {
    expect(isiTeks(text, { nama: 'Kopi', harga: 'Rp 1.000', kosong: null, nol: 0 })).toBe(out)
  })
})

describe('page geometry', () => {
  const labels = (n) => Array.from({ length: n }, (_, i) => ({ nama: `L${i + 1}` }))
  const a4 = { mode: 'lembar', label_w: 64, label_h: 33, kolom: 3, baris: 8, gap_x: 2, margin_kiri: 5, margin_atas: 16 }

  it.each([
    ['a sheet', a4, 5, { lebar: 210, tinggi: 297, perHalaman: 24 }],
    ['a roll of 2 across', { label_w: 33, label_h: 15, kolom: 2, gap_x: 2, margin_kiri: 1, gap_y: 3, margin_atas: 1 }, 9, { lebar: 69, tinggi: 19, perHalaman: 2 }],
    ['a continuous roll of 5 in 2 columns', { kolom: 2, kontinu: true, gap_y: 2 }, 5, { lebar: 100, tinggi: 96, perHalaman: 6 }],
    ['a continuous roll of none still holds a row', { kontinu: true }, 0, { lebar: 50, tinggi: 30, perHalaman: 1 }],
    ['a continuous roll of 130 in 2 columns stops at 60 rows', { kolom: 2, kontinu: true }, 130, { lebar: 100, tinggi: 1800, perHalaman: 120 }],
  ])('%s', (_, kertas, count, size) => {
    expect(ukuranHalaman(kertas, count)).toEqual(size)
  })

  it('starts a partly used 3 × 8 sheet at label 5', () => {
    const pages = bagiHalaman(labels(3), a4, 5)
    expect(pages).toHaveLength(1)
    expect(pages[0]).toHaveLength(24)
    expect(pages[0].slice(0, 6)).toEqual([null, null, null, null, { nama: 'L1' }, { nama: 'L2' }])
    expect(pages[0].slice(7).every((s) => s === null)).toBe(true)
  })

  it.each([
    [40, 23],
    [0, 0],
    ['x', 0],
    [1.6, 1],
  ])('treats mulai %s on a 3 × 8 sheet as %i empty slots', (mulai, empty) => {
    expect(bagiHalaman(labels(1), a4, mulai)[0].findIndex((slot) => slot !== null)).toBe(empty)
  })

  it('ignores mulai on a roll', () => {
    expect(bagiHalaman(labels(3), { kolom: 2 }, 5)).toEqual([
      [{ nama: 'L1' }, { nama: 'L2' }],
      [{ nama: 'L3' }, null],
    ])
  })

  it('puts a continuous roll of 130 in 2 columns on a page of 120 and one of the rest', () => {
    const pages = bagiHalaman(labels(130), { kolom: 2, kontinu: true }, 1)
    expect(pages.map((p) => p.length)).toEqual([120, 120])
    expect(pages[1].filter(Boolean)).toHaveLength(10)
    expect(jumlahHalaman(labels(130), { kolom: 2, kontinu: true }, 1)).toBe(2)
    expect(jumlahHalaman(labels(49), a4, 1)).toBe(3)
  })
})

describe('label HTML', () => {
  it('writes lengths in millimetres at three decimals', () => {
    expect([1 / 3, 2, -0.0001, 12.3456, 0.1 + 0.2].map(mm)).toEqual(['0.333mm', '2mm', '0mm', '12.346mm', '0.3mm'])
    const html = pratinjauHtml(
      { label_w: 100 / 3, label_h: 20, kolom: 2, gap_x: 1 / 7, offset_x: 0.5, offset_y: -0.25 },
      [{ tipe: 'kotak', x: 1 / 3, y: 0, w: 5, h: 5 }],
      [{}, {}],
      1,
    )
    expect(html).toContain('class="lb-page lb-page-layar" style="width:66.81mm;height:20mm"')
    expect(html).toContain('left:0.5mm;top:-0.25mm;width:33.333mm;height:20mm')
    expect(html).toContain('left:33.976mm;top:-0.25mm')
    expect(html).toContain('left:0.333mm;top:0mm;width:5mm;height:5mm;border:0.2mm solid #000')
  })

  it('styles text elements and leaves out the empty ones', () => {
    const elemen = [
      { tipe: 'teks', isi: '{harga_coret}', x: 0, y: 0, w: 10, h: 5, font: 8 },
      { tipe: 'teks', isi: '{nama}', x: 0, y: 0, w: 10, h: 5, font: 'x', tebal: true, miring: true, coret: true, rata: 'kanan', banyak_baris: false },
      { tipe: 'garis', x: 1, y: 2, w: 0.1, h: 0.05 },
    ]
    const html = htmlLabelTunggal({ offset_x: 9 }, elemen, { nama: 'Kopi', harga_coret: '' })
    expect(html).toBe(
      '<div class="lb-label" style="left:0mm;top:0mm;width:50mm;height:30mm">' +
        '<div class="lb-el lb-teks" style="left:0mm;top:0mm;width:10mm;height:5mm;font-size:8pt;font-weight:700;' +
        'font-style:italic;text-decoration:line-through;text-align:right;white-space:nowrap">Kopi</div>' +
        '<div class="lb-el" style="left:1mm;top:2mm;width:0.2mm;height:0.2mm;background:#000"></div></div>',
    )
  })

  it('escapes every value a product brings', () => {
    expect(esc(`<a href="x">'&'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;')
    const evil = '<img src=x onerror=alert(1)>'
    const data = { nama: evil, kode: evil, harga: 'Rp 1' }
    const elemen = templateBawaan('bawaan-nama-barcode-harga', {}).elemen
    for (const html of [
      pratinjauHtml({}, elemen, [data], 1),
      dokumenCetak({}, elemen, [data], 1, evil),
      svgLabel({}, elemen, data),
    ]) {
      expect(html).not.toContain('<img')
      expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;')
    }
  })

  it('builds a label image that is well-formed XML inside a fully encoded data URL', () => {
    const elemen = [
      ...templateBawaan('bawaan-rak-semua-satuan', {}).elemen,
      { tipe: 'teks', isi: '{merk}', x: 0, y: 0, w: 10, h: 5 },
      { tipe: 'garis', x: 0, y: 0, w: 5, h: 1 },
    ]
    const data = { nama: 'Kopi & "Teh" <1>\u00a0©\u0001\ud800\u{1F600}', kode: 'ABC\u0002-123', harga_semua: 'PCS  Rp 1\nDUS  Rp 12', merk: "Jo's #1 100%" }
    const svg = svgLabel({}, elemen, data)
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml')
    expect(doc.querySelector('parsererror')).toBeNull()
    expect(svg).toContain('<svg xmlns="http://www.w3.org/2000/svg" width="384" height="230">')
    expect(doc.getElementsByTagName('rect').length).toBeGreaterThan(10)

    const url = dataUrlSvg(svg)
    const body = url.slice('data:image/svg+xml;charset=utf-8,'.length)
    expect(url.startsWith('data:image/svg+xml;charset=utf-8,')).toBe(true)
    expect(body).toMatch(/^[A-Za-z0-9%._~-]*$/)
    expect(decodeURIComponent(body)).toBe(svg)
    expect(svg).toContain('Kopi &amp; &quot;Teh&quot; &lt;1&gt;\u00a0©\u{1F600}')
  })
})

describe('print documents', () => {
  it('sizes the pages, breaks between them and titles the document', () => {
    const doc = dokumenCetak({ label_w: 40, label_h: 30 }, [], [{}, {}], 1)
    expect(doc).toMatch(/^<!DOCTYPE html><html><head><meta charset="utf-8"><title>Cetak Label<\/title>/)
    expect(doc).toContain('@page{size:40mm 30mm;margin:0}')
    expect(doc).toContain('.lb-page:last-child{break-after:auto;page-break-after:auto}')
    expect(doc.match(/class="lb-page"/g)).toHaveLength(2)
    expect(dokumenCetak({ kontinu: true }, [], [{}], 1)).toContain('@page{margin:0}')
  })

  it('fills one page with calibration labels', () => {
    const doc = dokumenKalibrasi({ mode: 'lembar', label_w: 38, label_h: 21, kolom: 5, baris: 13, offset_x: -0.5 })
    expect(doc).toContain('<title>Uji Kalibrasi Label</title>')
    expect(doc.match(/class="lb-label"/g)).toHaveLength(65)
    expect(doc).toContain('38 × 21 mm')
    expect(doc).toContain('offset X -0.5 · Y 0')
  })

  it('draws ticks every 5 mm, long at every 10 mm, the last one kept inside', () => {
    const ticks = elemenKalibrasi({ label_w: 40, label_h: 30 }).filter((e) => e.tipe === 'garis')
    const atas = ticks.filter((e) => e.y === 0 && e.w === 0.2).map((e) => [e.x, e.h])
    expect(atas).toEqual([
      [0, 3],
      [5, 1.5],
      [10, 3],
      [15, 1.5],
      [20, 3],
      [25, 1.5],
      [30, 3],
      [35, 1.5],
      [39.8, 3],
    ])
    expect(ticks.filter((e) => e.x === 0 && e.h === 0.2).map((e) => e.y)).toEqual([0, 5, 10, 15, 20, 25, 29.8])
  })
})

describe('cetakDokumen', () => {
  afterEach(() => vi.useRealTimers())

  it('adds the document to the page for the print and removes it afterwards', async () => {
    const { cetakDokumen } = await import('./printDialog')
    vi.useFakeTimers()
    window.print = vi.fn()
    cetakDokumen(dokumenCetak({}, [], [{}], 1))
    expect(document.querySelector('#lb-print-root .lb-page')).not.toBeNull()
    expect(document.querySelector('style[data-label-cetak]').textContent).toContain('@page{size:50mm 30mm;margin:0}')
    vi.advanceTimersByTime(60)
    expect(window.print).toHaveBeenCalledTimes(1)
    window.dispatchEvent(new Event('afterprint'))
    expect(document.getElementById('lb-print-root')).toBeNull()
    expect(document.querySelector('style[data-label-cetak]')).toBeNull()
    expect(() => cetakDokumen('')).toThrow('Tidak ada dokumen')
  })
})
