import { beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke } from '@/shell/bridge'
import { cetakLangsung, escposRaster, rasterDariPiksel, ukuranRaster } from './raster'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

// A raster whose every byte tells its label apart.
const raster = (tinggi, bytesPerBaris = 48, isi = 0xaa) => ({
  lebar: bytesPerBaris * 8,
  tinggi,
  bytesPerBaris,
  data: new Uint8Array(bytesPerBaris * tinggi).fill(isi),
})

// The commands of a stream, with each raster band's rows counted, not listed.
function perintah(bytes) {
  const out = []
  let i = 0
  const b = Array.from(bytes)
  while (i < b.length) {
    if (b[i] === 29 && b[i + 1] === 118) {
      const x = b[i + 4] + 256 * b[i + 5]
      const y = b[i + 6] + 256 * b[i + 7]
      out.push(`GS v 0 ${x}x${y}`)
      i += 8 + x * y
    } else if (b[i] === 27 && b[i + 1] === 64) {
      out.push('ESC @')
      i += 2
    } else if (b[i] === 27 && [97, 74, 100].includes(b[i + 1])) {
      out.push(`ESC ${String.fromCharCode(b[i + 1])} ${b[i + 2]}`)
      i += 3
    } else if (b[i] === 29 && b[i + 1] === 86) {
      out.push(`GS V ${b[i + 2]} ${b[i + 3]}`)
      i += 4
    } else {
      throw new Error(`unknown byte ${b[i]} at ${i}`)
    }
  }
  return out
}

describe('ukuranRaster', () => {
  it.each([
    ['50 × 30 on 58 mm paper', { label_w: 50, label_h: 30 }, 384, { lebar: 384, tinggi: 230, bytesPerBaris: 48 }],
    ['70 × 40 on 80 mm paper', { label_w: 70, label_h: 40 }, 576, { lebar: 559, tinggi: 319, bytesPerBaris: 70 }],
    ['32 × 19 on 58 mm paper', { label_w: 32, label_h: 19 }, 384, { lebar: 256, tinggi: 152, bytesPerBaris: 32 }],
    ['the narrowest label', { label_w: 0.5, label_h: 5 }, 384, { lebar: 40, tinggi: 40, bytesPerBaris: 5 }],
  ])('%s', (_, kertas, lebarCetak, size) => {
    expect(ukuranRaster(kertas, lebarCetak)).toMatchObject(size)
  })
})

describe('rasterDariPiksel', () => {
  it('packs dots darker than 168 grey, leftmost in the high bit, opacity over white', () => {
    const px = [
      [0, 0, 0, 255],
      [255, 255, 255, 255],
      [167, 167, 167, 255],
      [168, 168, 168, 255],
      [0, 0, 0, 0],
      [0, 0, 0, 128],
      [255, 0, 0, 255],
      [0, 255, 0, 255],
      [0, 0, 0, 255],
    ]
    const r = rasterDariPiksel(Uint8ClampedArray.from(px.flat()), 9, 1)
    expect(r.bytesPerBaris).toBe(2)
    // black, white, 167, 168, clear, half black (127.5), red (76), green (150), black
    expect(Array.from(r.data)).toEqual([0b10100111, 0b10000000])
  })
})

describe('escposRaster', () => {
  it('bands a 50 × 30 label into 128 and 102 rows and ends with the feed', () => {
    expect(perintah(escposRaster([raster(230)]))).toEqual([
      'ESC @',
      'ESC a 0',
      'GS v 0 48x128',
      'GS v 0 48x102',
      'ESC d 4',
    ])
  })

  it('keeps the rows in order and the header in low then high bytes', () => {
    const r = raster(300, 300)
    r.data.forEach((_, i) => (r.data[i] = Math.floor(i / 300) % 256))
    const bytes = escposRaster([r], { umpanAkhir: 0 })
    expect(Array.from(bytes.subarray(5, 13))).toEqual([29, 118, 48, 0, 44, 1, 128, 0])
    expect(bytes[13 + 127 * 300]).toBe(127)
    expect(Array.from(bytes.subarray(13 + 128 * 300, 21 + 128 * 300))).toEqual([29, 118, 48, 0, 44, 1, 128, 0])
    expect(bytes[21 + 128 * 300]).toBe(128)
    expect(bytes.length).toBe(5 + 3 * 8 + 300 * 300)
  })

  it.each([
    ['a 3 mm gap', { gapTitik: 24 }, ['ESC J 24']],
    ['a 40 mm gap', { gapTitik: 320 }, ['ESC J 255', 'ESC J 65']],
    ['a rounded gap', { gapTitik: 0.4 }, []],
  ])('feeds %s after every label', (_, opts, feed) => {
    expect(perintah(escposRaster([raster(10), raster(10)], { ...opts, umpanAkhir: 0 }))).toEqual([
      'ESC @',
      'ESC a 0',
      'GS v 0 48x10',
      ...feed,
      'GS v 0 48x10',
      ...feed,
    ])
  })

  it('cuts after the final feed, and a feed of 0 writes no ESC d', () => {
    expect(perintah(escposRaster([raster(1)], { potong: true, umpanAkhir: 6 })).slice(-2)).toEqual([
      'ESC d 6',
      'GS V 65 0',
    ])
    expect(perintah(escposRaster([raster(1)], { potong: true, umpanAkhir: 0 })).slice(-2)).toEqual([
      'GS v 0 48x1',
      'GS V 65 0',
    ])
  })
})

describe('cetakLangsung', () => {
  let settings
  let sent
  let failOn
  const render = vi.fn(async (kertas, elemen, data, lebarCetak) => ({ ...raster(2, lebarCetak / 8), data: new Uint8Array(lebarCetak / 4) }))

  beforeEach(() => {
    settings = [{ printer_struk: 'Kasir-USB', lebar_kertas: '58mm' }]
    sent = []
    failOn = 0
    render.mockClear()
    invoke.mockReset()
    invoke.mockImplementation(async (name, args) => {
      if (name === 'db_get_all_settings') return settings
      if (name === 'print_raw_bytes') {
        sent.push(args)
        if (sent.length === failOn) throw 'Printer "Kasir-USB" tidak ditemukan'
        return null
      }
      throw new Error(`unexpected ${name}`)
    })
  })

  const labels = (n, distinct = 1) => Array.from({ length: n }, (_, i) => ({ nama: `L${i % distinct}` }))
  const cetak = (opts) => cetakLangsung({ kertas: { gap_y: 3 }, elemen: [], umpanPotong: 4, ...opts }, render)

  it('sends 45 labels in jobs of 20, 20 and 5, cutting only after the last', async () => {
    const msg = await cetak({ labels: labels(45, 3), potong: true })
    expect(msg).toBe('45 label dikirim ke printer "Kasir-USB".')
    expect(render).toHaveBeenCalledTimes(3)
    expect(sent.map((s) => s.printerName)).toEqual(['Kasir-USB', 'Kasir-USB', 'Kasir-USB'])
    const jobs = sent.map((s) => perintah(s.data))
    expect(jobs.map((j) => j.filter((c) => c.startsWith('GS v')).length)).toEqual([20, 20, 5])
    expect(jobs.map((j) => j.filter((c) => c === 'ESC J 24').length)).toEqual([20, 20, 5])
    expect(jobs.map((j) => j.slice(-2))).toEqual([
      ['ESC J 24', 'ESC d 4'],
      ['ESC J 24', 'ESC d 4'],
      ['ESC d 4', 'GS V 65 0'],
    ])
    expect(Array.isArray(sent[0].data)).toBe(true)
  })

  it('turns the gap down the roll into dots: 40 mm is 320', async () => {
    await cetak({ labels: labels(1), kertas: { gap_y: 40 }, umpanPotong: 0 })
    expect(perintah(sent[0].data).slice(3)).toEqual(['ESC J 255', 'ESC J 65'])
  })

  it('renders each distinct label once at the print width of the paper setting', async () => {
    settings = [{ printer_struk: 'Kasir-80', lebar_kertas: '80mm' }, { printer_struk: 'Lain' }]
    await cetak({ labels: [{ a: 1 }, { a: 2 }, { a: 1 }] })
    expect(render.mock.calls.map((c) => [c[2], c[3]])).toEqual([
      [{ a: 1 }, 576],
      [{ a: 2 }, 576],
    ])
    expect(sent[0].printerName).toBe('Kasir-80')
    for (const lebar of ['A4', undefined]) {
      render.mockClear()
      settings = [{ printer_struk: 'P', lebar_kertas: lebar }]
      await cetak({ labels: labels(1) })
      expect(render.mock.calls[0][3]).toBe(384)
    }
  })

  it.each([
    [0, []],
    [-3, []],
    [99, ['ESC d 40']],
    ['x', []],
  ])('clamps the final feed %s', async (umpanPotong, tail) => {
    await cetak({ labels: labels(1), umpanPotong, kertas: {} })
    expect(perintah(sent[0].data).slice(3)).toEqual(tail)
  })

  it.each([
    ['no labels', () => ({ labels: [] }), 'Tambahkan produk dengan jumlah lebih dari 0 dulu.'],
    ['2,001 labels', () => ({ labels: labels(2001) }), 'Maksimal 2.000 label sekali cetak langsung.'],
  ])('refuses %s before asking anything', async (_, opts, message) => {
    await expect(cetak(opts())).rejects.toThrow(message)
    expect(invoke).not.toHaveBeenCalled()
  })

  it.each([
    ['no settings row', []],
    ['an answer that is no list', { printer_struk: 'X' }],
    ['an empty printer', [{ printer_struk: '' }]],
    ['a null printer', [{ printer_struk: null }]],
  ])('refuses %s without rendering', async (_, answer) => {
    settings = answer
    await expect(cetak({ labels: labels(2) })).rejects.toThrow(
      'Printer belum diatur. Buka Pengaturan → tab Printer, lalu pilih printer struk/thermal.',
    )
    expect(render).not.toHaveBeenCalled()
    expect(sent).toEqual([])
  })

  it('stops at a failing job with its message, the jobs before it sent', async () => {
    failOn = 2
    await expect(cetak({ labels: labels(60) })).rejects.toBe('Printer "Kasir-USB" tidak ditemukan')
    expect(sent).toHaveLength(2)
  })

  it('passes the failure to draw a label on', async () => {
    const broken = vi.fn(async () => {
      throw new Error('Gagal menggambar label')
    })
    await expect(cetakLangsung({ labels: labels(1), kertas: {}, elemen: [] }, broken)).rejects.toThrow(
      'Gagal menggambar label',
    )
    expect(sent).toEqual([])
  })
})
