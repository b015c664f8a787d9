import { describe, expect, it } from 'vitest'
import { bangunUlangToast, layerCaption, metodeToast, periksaPeringatan, selisihColor, selisihText } from './hppFifo'

describe('FIFO check warning', () => {
  const rows = n =>
    Array.from({ length: n }, (_, i) => ({ nama_produk: `P${i + 1}`, stok_dasar: 1000 + i, sisa_batch: i }))
  it('lists five of seven products and ", ..."', () => {
    expect(periksaPeringatan(rows(7))).toBe(
      '7 produk batch-nya tidak sama dengan stok: P1 (stok 1000, batch 0); P2 (stok 1001, batch 1); ' +
        'P3 (stok 1002, batch 2); P4 (stok 1003, batch 3); P5 (stok 1004, batch 4), .... ' +
        'Gunakan "Selaraskan dengan stok". ',
    )
  })
  it('lists all of five without ", ..."', () => {
    expect(periksaPeringatan(rows(5))).toMatch(/P5 \(stok 1004, batch 4\)\. Gunakan/)
  })
  it('names the rebuild for a product whose layers hold its stock at another value', () => {
    const listed = [
      { nama_produk: 'Kopi', stok_dasar: 16, sisa_batch: 16, selisih: 0 },
      { nama_produk: 'Teh', stok_dasar: 5, sisa_batch: 3, selisih: -2 },
    ]
    expect(periksaPeringatan(listed)).toBe(
      '2 produk batch-nya tidak sama dengan stok: Kopi (stok 16, batch 16); Teh (stok 5, batch 3). ' +
        'Gunakan "Selaraskan dengan stok". ' +
        'Nilai batch atau HPP yang tidak sesuai sumbernya diperbaiki dengan "Bangun ulang dari riwayat". ',
    )
    expect(periksaPeringatan([listed[1]])).toBe(
      '1 produk batch-nya tidak sama dengan stok: Teh (stok 5, batch 3). Gunakan "Selaraskan dengan stok". ',
    )
  })
})

describe('FIFO page texts', () => {
  it('signs a positive difference and keeps the minus of a negative one', () => {
    expect([selisihText(1500), selisihText(-1500), selisihText(0)]).toEqual(['+1.500', '-1.500', '0'])
    expect([selisihColor(1), selisihColor(-1), selisihColor(0)]).toEqual(['text-error', 'text-success', ''])
  })
  it('announces the method and the rebuild', () => {
    expect(metodeToast('fifo')).toBe('Laporan sekarang memakai HPP FIFO')
    expect(metodeToast('snapshot')).toBe('Laporan kembali memakai harga beli saat transaksi')
    expect(bangunUlangToast({ batch: 12, baris_penjualan: 40, produk_disesuaikan: 1 })).toBe(
      'Batch disusun ulang: 12 batch, 40 baris penjualan',
    )
  })
  it('marks the oldest layer as the one taken first', () => {
    expect(layerCaption({ sumber: 'pembelian' }, 0)).toBe('tertua (keluar dulu) · pembelian')
    expect(layerCaption({ sumber: 'penyesuaian' }, 1)).toBe('penyesuaian')
  })
})
