import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const printStrukCommand = vi.fn()
vi.mock('@/settings/printService', () => ({ printStruk: (...a) => printStrukCommand(...a) }))

const { buildStrukText, printStruk, twoColumn, money } = await import('./usePrint')

const toko = { nama_perusahaan: 'Toko Maju', alamat: 'Jl. Merdeka 1', telepon: '0812', lebar_kertas: '58mm', format_struk: '2baris' }
const fixedNow = () => new Date(2025, 2, 10, 9, 7, 0)

describe('buildStrukText', () => {
  it('lays out a member sale with promotion and point discounts on 58 mm, every figure adding up', () => {
    const text = buildStrukText({
      setting: toko,
      cashierName: 'Sari',
      kodeTransaksi: 'INV-20250310-0001',
      cartSnapshot: [
        { nama_produk: 'Teh Manis', harga_jual: 4_500, qty: 2, subtotal: 9_000, promo_name: 'Hemat' },
        { nama_produk: 'Gula', harga_jual: 0, qty: 1, subtotal: 0, is_promo_item: true, promo_name: 'B' },
      ],
      total: 8_000,
      totalDiskon: 1_000,
      bayar: 10_000,
      memberName: 'Ani',
      potonganPoint: 1_000,
      pointDipakai: 10,
      pointDidapat: 2,
      waktu: '2025-03-10 14:05:09',
    })
    expect(text.split('\n')).toEqual([
      '================================',
      '  Toko Maju',
      '  Jl. Merdeka 1',
      '  Telp: 0812',
      '================================',
      'No        :    INV-20250310-0001',
      'Kasir     :                 Sari',
      'Waktu     :     10/03/2025 14.05',
      'Member    :                  Ani',
      '--------------------------------',
      'Teh Manis',
      '  2 x Rp 4.500          Rp 9.000',
      '  * Hemat',
      'Gula (BONUS)',
      '  1 x Rp 0                  Rp 0',
      '--------------------------------',
      'Subtotal  :            Rp 10.000',
      'Diskon    :            -Rp 1.000',
      '--------------------------------',
      'Pot. Point:            -Rp 1.000',
      'TOTAL     :             Rp 8.000',
      'Bayar     :            Rp 10.000',
      'Kembali   :             Rp 2.000',
      '--------------------------------',
      'Pt dipakai:                10 pt',
      'Pt didapat:                +2 pt',
      '================================',
      '  Terima kasih sudah berbelanja!',
      '  Toko Maju',
    ])
    expect(text.endsWith('\n')).toBe(false)
  })

  it('prints a bare sale with defaults, the current time and no closing shop line', () => {
    const lines = buildStrukText({ setting: null, total: 0, bayar: 0 }, { now: fixedNow }).split('\n')
    expect(lines[1]).toBe('  TOKO SAYA')
    expect(lines[2]).toBe('='.repeat(42))
    expect(lines[3]).toBe(`No        :${' '.repeat(30)}-`)
    expect(lines[4].endsWith(' Kasir')).toBe(true)
    expect(lines[5].endsWith(' 10/03/2025 09.07')).toBe(true)
    expect(lines.at(-1)).toBe('  Terima kasih sudah berbelanja!')
    expect(lines.filter(l => l === '-'.repeat(42))).toHaveLength(2)
  })

  it('makes every rule and label line exactly the paper width', () => {
    for (const [lebar, w] of [['58mm', 32], ['80mm', 42], ['', 42], [undefined, 42]]) {
      const lines = buildStrukText({ setting: { lebar_kertas: lebar }, total: 25_000, bayar: 30_000 }).split('\n')
      for (const line of lines.filter(l => /^[=-]+$/.test(l) || l.includes(':'))) expect(line).toHaveLength(w)
    }
    expect(twoColumn('TOTAL     :', money(25_000), 32)).toBe(`TOTAL     :${' '.repeat(11)} Rp 25.000`)
  })

  it('cuts names per format: one line with a ".", two lines with ".." past the width', () => {
    const item = { nama_produk: 'Kopi Susu Gula Ar', harga_jual: 5_000, qty: 2, subtotal: 10_000 }
    const one = buildStrukText({ setting: { lebar_kertas: '58mm', format_struk: '1baris' }, cartSnapshot: [item] }).split('\n')
    expect(one).toContain('Kopi Susu . 2xRp 5.000 Rp 10.000')
    const short = buildStrukText({ setting: { lebar_kertas: '58mm', format_struk: '1baris' }, cartSnapshot: [{ ...item, nama_produk: 'Teh' }] })
    expect(short.split('\n')).toContain('Teh         2xRp 5.000 Rp 10.000')
    const name45 = 'A'.repeat(45)
    const two = buildStrukText({ setting: {}, cartSnapshot: [{ ...item, nama_produk: name45 }] }).split('\n')
    expect(two).toContain(`${'A'.repeat(40)}..`)
    const exact = buildStrukText({ setting: {}, cartSnapshot: [{ ...item, nama_produk: 'B'.repeat(42) }] }).split('\n')
    expect(exact).toContain('B'.repeat(42))
  })

  it('cuts the address into centred pieces of the width less four', () => {
    const alamat = `${'a'.repeat(27)} ${'b'.repeat(27)} cccc`
    const lines = buildStrukText({ setting: { lebar_kertas: '58mm', alamat } }).split('\n')
    expect(lines.slice(2, 5)).toEqual([`  ${'a'.repeat(27)}`, `  ${'b'.repeat(27)}`, '  cccc'])
  })

  it('prints a credit sale with its down payment and due date and no change line', () => {
    const lines = buildStrukText({ setting: {}, total: 100_000, bayar: 20_000, kreditSisa: 80_000, jatuhTempo: '2025-04-10' }).split('\n')
    expect(lines.filter(l => /^(Uang muka|SISA KREDIT|Jatuh tempo|Bayar|Kembali)/.test(l))).toEqual([
      `Uang muka :${' '.repeat(22)}Rp 20.000`,
      `SISA KREDIT:${' '.repeat(21)}Rp 80.000`,
      `Jatuh tempo:${' '.repeat(20)}2025-04-10`,
    ])
    const noDue = buildStrukText({ setting: {}, total: 100_000, bayar: 20_000, kreditSisa: 80_000 })
    expect(noDue).not.toContain('Jatuh tempo')
  })

  it('prints a short cash payment as a negative change, and a copy with its mark and stored time', () => {
    const text = buildStrukText({ setting: {}, total: 10_000, bayar: 8_500.5, salinan: true, waktu: '2024-12-31 23:59:00' })
    expect(text.split('\n')).toContain(`Kembali   :${' '.repeat(20)}Rp -1.499,5`)
    const lines = text.split('\n')
    expect(lines.at(-2)).toBe('  *** SALINAN ***')
    expect(lines.find(l => l.startsWith('Waktu'))).toMatch(/ 31\/12\/2024 23\.59$/)
  })

  it('turns control characters of any text into spaces', () => {
    const text = buildStrukText({
      setting: { nama_perusahaan: 'Toko\x1bp\x00' },
      cashierName: 'Sa\x07ri',
      cartSnapshot: [{ nama_produk: 'Teh\x1dV\x7f', qty: 1, harga_jual: 1, subtotal: 1, promo_name: 'P\x10' }],
    })
    expect(text.replace(/\n/g, '')).not.toMatch(/[\u0000-\u001f\u007f]/)
    expect(text).toContain('Teh V ')
  })
})

describe('printStruk', () => {
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
  })
  afterEach(() => {
    printStrukCommand.mockReset()
    vi.restoreAllMocks()
  })

  it('refuses without a printer or a text before calling anything', async () => {
    await expect(printStruk({ setting: {}, struktText: 'x' })).rejects.toThrow(
      'Printer struk belum dikonfigurasi. Buka Pengaturan -> tab Printer.',
    )
    await expect(printStruk({ setting: { printer_struk: 'EPSON' }, struktText: '' })).rejects.toThrow('Teks struk kosong.')
    expect(printStrukCommand).not.toHaveBeenCalled()
  })

  it('sends the text at the stored width, 80 mm when unset, and passes the reply on', async () => {
    printStrukCommand.mockResolvedValue("Berhasil cetak 10 byte ke 'EPSON'")
    await expect(printStruk({ setting: { printer_struk: 'EPSON' }, struktText: 'abc' })).resolves.toBe("Berhasil cetak 10 byte ke 'EPSON'")
    expect(printStrukCommand).toHaveBeenCalledWith('EPSON', 'abc', '80mm')
  })

  it.each([
    ['Printer offline', 'Printer offline'],
    [new Error('rusak'), 'rusak'],
    [{ code: 5 }, '{"code":5}'],
    [undefined, 'Unknown error'],
  ])('fails with one message from %j', async (error, message) => {
    printStrukCommand.mockRejectedValue(error)
    await expect(printStruk({ setting: { printer_struk: 'P', lebar_kertas: '58mm' }, struktText: 'x' })).rejects.toThrow(message)
  })
})
