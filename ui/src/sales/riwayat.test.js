import { describe, expect, it } from 'vitest'
import { buildStrukText } from '@/cashier/usePrint'
import { canGoTo, changeShown, labelKustom, paidAmount, rentangRiwayat, strukReprint } from './riwayat'
import { pageCount, rangeText } from '@/utils/paging'

describe('period presets', () => {
  it.each([
    ['2025-03-01', 'today', ['2025-03-01', '2025-03-01']],
    ['2025-03-01', 'yesterday', ['2025-02-28', '2025-02-28']],
    ['2024-03-01', 'yesterday', ['2024-02-29', '2024-02-29']],
    ['2025-01-01', 'yesterday', ['2024-12-31', '2024-12-31']],
    ['2025-01-03', '7days', ['2024-12-28', '2025-01-03']],
    ['2025-03-15', '30days', ['2025-02-14', '2025-03-15']],
    ['2025-01-31', 'month', ['2025-01-01', '2025-01-31']],
    ['2025-12-31', 'month', ['2025-12-01', '2025-12-31']],
  ])('from %s, %s is %j', (today, key, range) => {
    expect(rentangRiwayat(key, today)).toEqual(range)
  })

  it('labels a custom period by its dates', () => {
    expect(labelKustom('2025-03-05', '2025-03-05')).toBe('05 Mar')
    expect(labelKustom('2025-03-05', '2025-04-01')).toBe('05 Mar – 01 Apr')
  })
})

describe('paging', () => {
  it('shows the range of the page and counts pages', () => {
    expect(rangeText(1, 100, 250)).toBe('1–100 dari 250')
    expect(rangeText(3, 100, 250)).toBe('201–250 dari 250')
    expect(pageCount(250, 100)).toBe(3)
    expect(pageCount(0, 100)).toBe(1)
    expect(pageCount(500, 500)).toBe(1)
  })

  it('goes only to a page that exists while nothing loads', () => {
    expect(canGoTo(0, 3, false)).toBe(false)
    expect(canGoTo(4, 3, false)).toBe(false)
    expect(canGoTo(3, 3, false)).toBe(true)
    expect(canGoTo(2, 3, true)).toBe(false)
  })
})

describe('reprint', () => {
  const SETTING = { nama_perusahaan: 'Toko Maju', lebar_kertas: '58mm', format_struk: '2baris', printer_struk: 'EPSON' }
  const ROW = {
    id_penjualan: 'INV-20250310-0007',
    total_item: 2,
    total_harga: 30000,
    diskon: 1000,
    bayar: 10000,
    diterima: 0,
    kembalian: -30000,
    status: 'selesai',
    nama_kasir: 'Sari',
    created_at: '2025-03-10 14:05:09',
  }
  const DETAIL = {
    nama_member: 'Ani',
    potongan_point: 500,
    point_digunakan: 5,
    items: [
      { nama_produk: 'Apel', harga_jual: 15000.0, subtotal: 30000.0, jumlah: 2 },
      { nama_produk: 'Beras', harga_jual: 0.0, subtotal: 0.0, jumlah: 1 },
    ],
  }

  it('takes the money received, else the payment, else nothing', () => {
    expect(paidAmount({ diterima: 50000, bayar: 30000 })).toBe(50000)
    expect(paidAmount({ diterima: 0, bayar: 30000 })).toBe(30000)
    expect(paidAmount({ diterima: null, bayar: null })).toBe(0)
    expect(changeShown({ diterima: 0, bayar: 10000, total_harga: 30000 })).toBe(0)
    expect(changeShown({ diterima: 50000, total_harga: 30000 })).toBe(20000)
  })

  it('prints the stored sale as a copy without points earned or credit lines', () => {
    const input = strukReprint(ROW, DETAIL, SETTING)
    expect(input).toEqual({
      setting: SETTING,
      cashierName: 'Sari',
      kodeTransaksi: 'INV-20250310-0007',
      cartSnapshot: [
        { nama_produk: 'Apel', harga_jual: 15000, subtotal: 30000, qty: 2 },
        { nama_produk: 'Beras', harga_jual: 0, subtotal: 0, qty: 1 },
      ],
      total: 30000,
      totalDiskon: 1000,
      bayar: 10000,
      memberName: 'Ani',
      potonganPoint: 500,
      pointDipakai: 5,
      waktu: '2025-03-10 14:05:09',
      salinan: true,
    })
    const text = buildStrukText(input)
    expect(text).toContain('  *** SALINAN ***')
    expect(text).toContain('10/03/2025 14.05')
    expect(text).toMatch(/Kembali {3}: +Rp -20\.000/)
    expect(text).not.toContain('Pt didapat')
    expect(text).not.toContain('SISA KREDIT')
  })

  it('leaves the member empty for a walk-in sale', () => {
    expect(strukReprint(ROW, { items: [], nama_member: '' }, SETTING)).toMatchObject({
      memberName: '',
      potonganPoint: 0,
      pointDipakai: 0,
      cartSnapshot: [],
    })
  })
})
