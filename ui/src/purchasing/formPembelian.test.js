import { describe, expect, it } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import {
  DRAFT_KEY,
  DRAFT_LIFE_MS,
  addLineProblem,
  amountDue,
  editRecord,
  fallbackNumber,
  mergeLine,
  paymentCard,
  purchaseArgs,
  quickAmounts,
  readDraft,
  saveDraft,
  saveProblem,
  sellPriceProblem,
  sumSubtotals,
  updateNotice,
} from './formPembelian'

const HOUR = 3_600_000
const line = (over = {}) => ({
  id_produk: 1,
  nama_produk: 'Gula',
  id_satuan: 2,
  nama_satuan: 'BOX',
  konversi: 12,
  id_produk_satuan: 5,
  qty: 2,
  harga_beli: 24_000,
  harga_jual: 30_000,
  ...over,
})

describe('quick amounts', () => {
  it.each([
    [0, [50_000, 100_000, 200_000, 500_000, 0]],
    [73_000, [100_000, 200_000, 500_000]],
    [120_000, [200_000, 500_000, 150_000]],
    [50_000, [50_000, 100_000, 200_000, 500_000]],
    [1_234_567, [1_250_000, 1_300_000]],
  ])('for %i owed offers %j', (due, amounts) => {
    expect(quickAmounts(due)).toEqual(amounts)
  })

  it('owes the total less the discount, never below zero', () => {
    expect(amountDue(48_000, 5_000)).toBe(43_000)
    expect(amountDue(48_000, 60_000)).toBe(0)
  })

  it('shows what is owed or paid over', () => {
    expect(paymentCard('0', 10_000)).toBeNull()
    expect(paymentCard('4000', 10_000)).toEqual({ label: 'SISA HUTANG', amount: 6_000, color: 'warning' })
    expect(paymentCard('12000', 10_000)).toEqual({ label: 'LUNAS / KEMBALIAN', amount: 2_000, color: 'success' })
  })
})

describe('draft of a new purchase', () => {
  const now = 1_700_000_000_000

  it('comes back within a day and is removed after it', () => {
    const storage = memoryStorage()
    saveDraft(storage, { items: [line()], supplier: { id_supplier: 3, nama: 'PT A' }, noFaktur: 'PBL/1' }, now)
    expect(readDraft(storage, now + 23 * HOUR)).toEqual({
      items: [line()],
      supplier: { id_supplier: 3, nama: 'PT A' },
      noFaktur: 'PBL/1',
    })
    expect(readDraft(storage, now + DRAFT_LIFE_MS)).not.toBeNull()
    expect(readDraft(storage, now + 25 * HOUR)).toBeNull()
    expect(storage.getItem(DRAFT_KEY)).toBeNull()
  })

  it('is removed when unreadable or without lines, and an empty table removes it', () => {
    const storage = memoryStorage({ [DRAFT_KEY]: '{not json' })
    expect(readDraft(storage, now)).toBeNull()
    expect(storage.getItem(DRAFT_KEY)).toBeNull()
    storage.setItem(DRAFT_KEY, JSON.stringify({ items: 'x', savedAt: now }))
    expect(readDraft(storage, now)).toBeNull()
    storage.setItem(DRAFT_KEY, JSON.stringify({ items: [], noFaktur: 'A' }))
    expect(readDraft(storage, now)).toBeNull()
    saveDraft(storage, { items: [line()], supplier: null, noFaktur: '' }, now)
    saveDraft(storage, { items: [], supplier: null, noFaktur: '' }, now)
    expect(storage.getItem(DRAFT_KEY)).toBeNull()
  })
})

describe('adding a line', () => {
  it('merges the same product and unit at the first line price', () => {
    const first = mergeLine([], line({ qty: 2, harga_beli: 24_000 }))
    expect(first.merged).toBe(false)
    expect(first.items[0].subtotal).toBe(48_000)
    const again = mergeLine(first.items, line({ qty: 3, harga_beli: 99_000 }))
    expect(again.merged).toBe(true)
    expect(again.items).toHaveLength(1)
    expect(again.items[0]).toMatchObject({ qty: 5, harga_beli: 24_000, subtotal: 120_000 })
    const other = mergeLine(again.items, line({ id_satuan: 1, qty: 1, harga_beli: 2_000 }))
    expect(other.items).toHaveLength(2)
  })

  it('checks product, unit, quantity and price in that order', () => {
    expect(addLineProblem({})).toEqual(['Pilih produk terlebih dahulu', 'produk', 'Pilih produk'])
    expect(addLineProblem({ produk: {} })).toEqual(['Pilih satuan', 'satuan', 'Pilih satuan'])
    expect(addLineProblem({ produk: {}, satuan: {}, qty: 0, hargaBeli: '' })).toEqual(['Qty harus diisi', 'qty', 'Qty harus >= 1'])
    expect(addLineProblem({ produk: {}, satuan: {}, qty: '2', hargaBeli: '0' })).toEqual([
      'Harga beli belum valid',
      'hargaBeli',
      'Isi harga beli',
    ])
    expect(addLineProblem({ produk: {}, satuan: {}, qty: '2', hargaBeli: '10' })).toBeNull()
  })
})

describe('the save road', () => {
  const ready = { supplier: { id_supplier: 1 }, noFaktur: 'F-1', items: [line()] }

  it('checks supplier, number, lines and selling prices in that order', () => {
    expect(saveProblem({ supplier: null, noFaktur: ' ', items: [] })).toMatchObject({
      text: 'Supplier belum dipilih',
      field: 'supplier',
      note: 'Pilih supplier',
    })
    expect(saveProblem({ ...ready, noFaktur: '  ', items: [] })).toMatchObject({
      text: 'No. faktur wajib diisi',
      field: 'noFaktur',
    })
    expect(saveProblem({ ...ready, items: [] })).toMatchObject({ text: 'Belum ada item ditambahkan', kind: 'warning' })
    expect(saveProblem({ ...ready, items: [line(), line({ nama_produk: 'Kopi', harga_jual: 0 })] }).text).toBe(
      'Harga jual "Kopi" belum diisi',
    )
    expect(saveProblem(ready)).toBeNull()
  })

  it('sends the due date only for a purchase paid short', () => {
    const base = { actorId: 1, supplier: { id_supplier: 4 }, noFaktur: ' F-1 ', diskon: '0', jatuhTempo: '2030-01-05', items: [line()], due: 48_000 }
    const credit = purchaseArgs({ ...base, bayar: '0' })
    expect(credit).toEqual({
      actorId: 1,
      idSupplier: 4,
      noFaktur: 'F-1',
      diskon: 0,
      bayar: 0,
      jatuhTempo: '2030-01-05',
      items: [
        {
          id_produk: 1,
          nama_produk: 'Gula',
          id_satuan: 2,
          nama_satuan: 'BOX',
          konversi: 12,
          qty: 2,
          harga_beli: 24_000,
          harga_jual: 30_000,
          subtotal: 48_000,
          id_produk_satuan: 5,
        },
      ],
    })
    expect(purchaseArgs({ ...base, bayar: '48000' }).jatuhTempo).toBeNull()
    expect(purchaseArgs({ ...base, bayar: '100', jatuhTempo: '' }).jatuhTempo).toBeNull()
    expect(purchaseArgs({ ...base, bayar: '0', items: [line({ id_produk_satuan: undefined })] }).items[0].id_produk_satuan).toBeNull()
  })

  it('loads an edit with its stored discount, paid amount and due date', () => {
    const form = editRecord({
      id_pembelian: 9,
      id_supplier: 4,
      nama_supplier: 'PT A',
      no_faktur: 'F-9',
      diskon: 500,
      bayar: 1_000,
      detail: [{ id_produk: 1, nama_produk: 'Gula', id_satuan: 2, nama_satuan: 'BOX', konversi: 12, qty: 2, harga_beli: 24_000, harga_jual: 30_000, subtotal: 48_000, id_produk_satuan: null }],
      jatuh_tempo: '2030-01-05',
    })
    expect(form).toMatchObject({ supplier: { id_supplier: 4, nama: 'PT A' }, noFaktur: 'F-9', diskon: 500, bayar: 1_000, jatuhTempo: '2030-01-05' })
    expect(form.items[0]).toMatchObject({ harga_jual: 30_000, harga_jual_lama: 30_000, id_produk_satuan: null })
    // Sent back unchanged, the stored amounts go with it.
    const args = purchaseArgs({ actorId: 1, ...form, due: amountDue(48_000, form.diskon) })
    expect(args).toMatchObject({ diskon: 500, bayar: 1_000, jatuhTempo: '2030-01-05' })
    expect(editRecord({ ...form, detail: [], jatuh_tempo: null }).jatuhTempo).toBe('')
  })

  it('hands a stored line back with its stored subtotal until its quantity or price changes', () => {
    const form = editRecord({
      id_supplier: 4,
      detail: [
        { id_produk: 1, nama_produk: 'Gula', id_satuan: 2, konversi: 12, qty: 2, harga_beli: 24_000, harga_jual: 30_000, subtotal: 47_000 },
        { id_produk: 3, nama_produk: 'Kopi', id_satuan: 1, konversi: 1, qty: 1, harga_beli: 5_000, harga_jual: 6_000, subtotal: 5_000 },
      ],
    })
    const sent = items => purchaseArgs({ actorId: 1, ...form, items, due: 0 }).items.map(l => l.subtotal)
    expect(sent(form.items)).toEqual([47_000, 5_000])
    expect(sumSubtotals(form.items)).toBe(52_000)
    const [gula, kopi] = form.items
    expect(sent([{ ...gula, qty: 3 }, kopi])).toEqual([72_000, 5_000])
    expect(sent([{ ...gula, harga_beli: 23_000 }, kopi])).toEqual([46_000, 5_000])
    // Back at the stored figures, the line is the stored one again.
    expect(sent([{ ...gula, qty: '2' }, kopi])).toEqual([47_000, 5_000])
    const grown = mergeLine(form.items, line({ qty: 1, harga_beli: 20_000 }))
    expect(grown.items[0].subtotal).toBe(72_000)
    expect(sumSubtotals(grown.items)).toBe(77_000)
  })

  it('tells warnings after an edit', () => {
    expect(updateNotice([])).toEqual({ kind: 'success', text: 'Pembelian berhasil diupdate' })
    expect(updateNotice(['a', 'b'])).toEqual({ kind: 'warning', text: 'Pembelian berhasil diupdate ⚠ a | b' })
  })
})

describe('numbers and prices', () => {
  it('makes a fallback number from the local date', () => {
    // 23:30 local on 31 December: the local date, whatever UTC says.
    expect(fallbackNumber(new Date(2025, 11, 31, 23, 30), () => 0)).toBe('PBL/20251231/1000')
    expect(fallbackNumber(new Date(2026, 0, 1, 0, 5), () => 0.9999)).toBe('PBL/20260101/9999')
  })

  it('refuses a selling price at or below the stored buying price', () => {
    const units = [
      { id_produk_satuan: 1, nama_satuan: 'PCS', harga_beli: 2_000 },
      { id_produk_satuan: 2, nama_satuan: 'BOX', harga_beli: 24_000 },
    ]
    expect(sellPriceProblem(units, { 1: '2500', 2: '24000' })).toBe('Harga jual BOX harus lebih besar dari harga beli')
    expect(sellPriceProblem(units, { 1: '2001', 2: '24001' })).toBeNull()
  })
})
