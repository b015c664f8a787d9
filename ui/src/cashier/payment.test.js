import { describe, expect, it } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import {
  PRINT_MODE_KEY,
  checkoutInput,
  paymentFigures,
  postLabel,
  postedNotice,
  printerLine,
  printerMissing,
  quickCash,
  readPrintMode,
  savedEditNotice,
  updateInput,
  writePrintMode,
} from './payment'

describe('quick cash', () => {
  it.each([
    [73_000, [100_000]],
    [120_000, [150_000, 200_000]],
    [0, [50_000, 100_000, 0]],
    [50_000, [50_000, 100_000]],
  ])('a total of %i offers %j', (total, offered) => {
    expect(quickCash(total)).toEqual(offered)
  })
})

describe('payment figures', () => {
  const ani = { id_member: 4, nama: 'Ani' }
  it.each([
    ['cash paid in full', { bayar: 50_000, total: 50_000 }, { kembalian: 0, kreditSisa: 0, canPay: true }],
    ['cash short', { bayar: 40_000, total: 50_000 }, { kembalian: -10_000, kreditSisa: 10_000, canPay: false }],
    ['credit with everything', { bayar: 10_000, total: 50_000, kredit: true, member: ani, jatuhTempo: '2025-04-10' }, { kreditValid: true, canPay: true }],
    ['credit paid in full', { bayar: 50_000, total: 50_000, kredit: true, member: ani, jatuhTempo: '2025-04-10' }, { canPay: false }],
    ['credit without a member', { bayar: 0, total: 50_000, kredit: true, member: null, jatuhTempo: '2025-04-10' }, { canPay: false }],
    ['credit without a due date', { bayar: 0, total: 50_000, kredit: true, member: ani, jatuhTempo: '' }, { canPay: false }],
    ['an amount that is not a number', { bayar: 'abc', total: 50_000 }, { kreditSisa: 50_000, canPay: false }],
  ])('%s', (_, input, expected) => {
    expect(paymentFigures(input)).toMatchObject(expected)
  })
})

describe('printing choice', () => {
  it('reads "usb" when unset or unknown and keeps a choice', () => {
    const storage = memoryStorage()
    expect(readPrintMode(storage)).toBe('usb')
    writePrintMode(storage, 'bluetooth')
    expect(storage.getItem(PRINT_MODE_KEY)).toBe('bluetooth')
    expect(readPrintMode(storage)).toBe('bluetooth')
    expect(readPrintMode(memoryStorage({ [PRINT_MODE_KEY]: 'fax' }))).toBe('usb')
  })

  it('names the printer or says it is missing, and keeps the post button off without it', () => {
    const setting = { printer_struk: 'EPSON', printer_bluetooth: '' }
    expect(printerLine('usb', setting)).toBe('Printer USB: EPSON')
    expect(printerLine('bluetooth', setting)).toBe('Printer Bluetooth belum dikonfigurasi di Pengaturan')
    expect(printerLine('usb', null)).toBe('Printer USB belum dikonfigurasi di Pengaturan')
    expect(printerLine('none', setting)).toBe('')
    expect(printerMissing('bluetooth', setting)).toBe(true)
    expect(printerMissing('none', {})).toBe(false)
    expect(['none', 'usb', 'bluetooth'].map(postLabel)).toEqual(['Simpan', 'Simpan & Cetak', 'Simpan & Cetak BT'])
  })
})

describe('records sent', () => {
  const cart = [
    { id_produk: 1, id_satuan: 1, harga_jual: 1_250.5, qty: 2, subtotal: 2_501, is_promo_item: false },
    { id_produk: 2, id_satuan: null, harga_jual: 0, qty: 1, subtotal: 0, is_promo_item: true },
  ]

  it('builds the sale with rounded lines, bonus flags and the credit due date only for credit', () => {
    const base = { actorId: 2, member: { id_member: 4 }, total: 2_501, diskon: 0, bayar: 3_000, pointDigunakan: 0, potonganPoint: 0, cart }
    expect(checkoutInput({ ...base, kredit: false, jatuhTempo: '2025-04-10' })).toEqual({
      actor_id: 2,
      id_member: 4,
      total_harga: 2_501,
      diskon: 0,
      bayar: 3_000,
      diterima: 3_000,
      kredit: false,
      jatuh_tempo: null,
      point_digunakan: 0,
      potongan_point: 0,
      items: [
        { id_produk: 1, id_satuan: 1, harga_jual: 1_251, jumlah: 2, subtotal: 2_501, is_bonus: false },
        { id_produk: 2, id_satuan: 1, harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true },
      ],
    })
    expect(checkoutInput({ ...base, member: null, kredit: true, jatuhTempo: '2025-04-10' })).toMatchObject({
      id_member: null,
      kredit: true,
      jatuh_tempo: '2025-04-10',
    })
  })

  it('builds the edit with no credit, due date or point fields', () => {
    expect(Object.keys(updateInput({ actorId: 1, idPenjualan: 'INV-1', member: null, total: 0, diskon: 0, bayar: 0, cart }))).toEqual([
      'actor_id',
      'id_penjualan',
      'id_member',
      'total_harga',
      'diskon',
      'bayar',
      'diterima',
      'items',
    ])
  })
})

describe('notices', () => {
  it.each([
    [{ point_didapat: 0, warnings: [] }, { kreditSisa: 0, kembalian: 27_000 }, 'Transaksi berhasil! Kembalian: Rp 27.000', 'success'],
    [{ point_didapat: 5, warnings: [] }, { kreditSisa: 80_000, kembalian: -80_000 }, 'Transaksi berhasil! Piutang: Rp 80.000 | +5 pt', 'success'],
    [{ point_didapat: 1, warnings: ['a', 'b'] }, { kreditSisa: 0, kembalian: 0 }, 'Transaksi berhasil! Kembalian: Rp 0 | +1 pt ⚠ a | b', 'warning'],
  ])('%j gives %s', (answer, figures, text, color) => {
    expect(postedNotice(answer, figures)).toEqual({ text, color })
  })

  it('tells a saved edit with its warnings', () => {
    expect(savedEditNotice({ warnings: [] })).toEqual({ text: 'Transaksi berhasil diperbarui!', color: 'success' })
    expect(savedEditNotice({ warnings: ['Stok minus'] })).toEqual({ text: 'Transaksi berhasil diperbarui! ⚠ Stok minus', color: 'warning' })
  })
})
