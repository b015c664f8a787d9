import { describe, expect, it } from 'vitest'
import { memoryStorage } from '@/testing/memoryStorage'
import {
  AUTOSAVE_KEY,
  addInUnit,
  addRow,
  carriedSavings,
  carryDiskon,
  cartTotal,
  editLines,
  loadedStock,
  minusLine,
  plusLine,
  promoSavings,
  removeLine,
  restoreCart,
  saveCart,
  setManualPrice,
} from './cart'

const kopi = { id_produk: 7, kode_produk: 'KP', nama_produk: 'Kopi', stok_dasar: 50 }
const pcs = { id_satuan: 1, nama_satuan: 'PCS', harga_jual: 3_000, harga_beli: 2_000, konversi: 1 }
const dus = { id_satuan: 3, nama_satuan: 'DUS', harga_jual: 65_000, harga_beli: 50_000, konversi: 24 }

describe('stock check per unit', () => {
  it('adds boxes while whole boxes are left and names what is missing', () => {
    const cart = []
    expect(addInUnit(cart, kopi, dus, 1, 1).ok).toBe(true)
    expect(addInUnit(cart, kopi, dus, 1, 1).ok).toBe(true)
    expect(cart).toHaveLength(1)
    expect(cart[0]).toMatchObject({ qty: 2, subtotal: 130_000, konversi_satuan: 24, stok_dasar: 50 })
    expect(addInUnit(cart, kopi, dus, 1, 1)).toEqual({ ok: false, message: 'Stok Kopi (DUS) habis!' })
    expect(cart[0].qty).toBe(2)
  })

  it('asks for more than is left and tells how much is left and in the cart', () => {
    expect(addInUnit([], kopi, dus, 3, 1).message).toBe('Stok tidak cukup! Sisa 2 DUS, di cart sudah 0')
    const cart = []
    addInUnit(cart, kopi, dus, 1, 1)
    expect(addInUnit(cart, kopi, dus, 2, 1).message).toBe('Stok tidak cukup! Sisa 1 DUS, di cart sudah 1')
  })

  it('counts pieces and boxes of one product apart, and bonus lines not at all', () => {
    const cart = [{ id_produk: 7, id_satuan: 3, qty: 2, is_promo_item: true, bonus_key: 'bonus_1_1_7_3' }]
    expect(addInUnit(cart, kopi, pcs, 50, 1).ok).toBe(true)
    expect(addInUnit(cart, kopi, dus, 2, 1).ok).toBe(true)
    expect(cart.map(l => `${l.id_satuan}:${l.qty}`)).toEqual(['3:2', '1:50', '3:2'])
  })

  it('uses the pending quantity when none is asked for', () => {
    const cart = []
    addInUnit(cart, kopi, pcs, undefined, 4)
    addInUnit(cart, kopi, pcs, 0, 1)
    expect(cart[0].qty).toBe(5)
  })

  it('adds a row in its own unit with its own messages', () => {
    const row = { id_produk: 9, kode_produk: 'X', nama_produk: 'Roti', stok_dasar: 2, harga_jual: 5_000 }
    const cart = []
    expect(addRow(cart, row, 2).ok).toBe(true)
    expect(cart[0]).toMatchObject({ id_satuan: null, nama_satuan: '', konversi_satuan: 1, harga_beli: 0 })
    expect(addRow(cart, row, 1).message).toBe('Stok Roti habis!')
    expect(addRow([], row, 3).message).toBe('Stok tidak cukup! Sisa 2, di cart sudah 0')
    expect(addRow([], { ...row, id_satuan: 1, nama_satuan: 'PCS' }, 3).message).toBe(
      'Stok tidak cukup! Sisa 2 PCS, di cart sudah 0',
    )
  })
})

describe('changing a line', () => {
  it('plus stops at the stock and minus on one removes the line', () => {
    const cart = []
    addInUnit(cart, { ...kopi, stok_dasar: 2 }, pcs, 1, 1)
    expect(plusLine(cart, 0)).toEqual({ ok: true })
    expect(cart[0]).toMatchObject({ qty: 2, subtotal: 6_000 })
    expect(plusLine(cart, 0)).toEqual({ ok: false, message: 'Stok Kopi tidak cukup! Maksimal 2 PCS' })
    expect(minusLine(cart, 0).ok).toBe(true)
    expect(cart[0].qty).toBe(1)
    minusLine(cart, 0)
    expect(cart).toEqual([])
  })

  it('leaves bonus lines alone', () => {
    const cart = [{ id_produk: 1, id_satuan: 1, qty: 1, harga_jual: 0, subtotal: 0, is_promo_item: true }]
    for (const change of [plusLine, minusLine, removeLine]) expect(change(cart, 0).ok).toBe(false)
    expect(setManualPrice(cart[0], 10).ok).toBe(false)
    expect(cart).toHaveLength(1)
  })

  it('takes a manual price at the buying price, refuses a rupiah less and makes it whole', () => {
    const cart = []
    addInUnit(cart, kopi, pcs, 2, 1)
    const line = cart[0]
    line.promo_type = 'diskon_persen'
    line.promo_name = 'Hemat'
    expect(setManualPrice(line, 1_999)).toEqual({ ok: false, message: 'Harga tidak boleh di bawah harga beli' })
    expect(line.manual_price).toBe(false)
    expect(setManualPrice(line, 2_000).ok).toBe(true)
    expect(line).toMatchObject({ harga_jual: 2_000, subtotal: 4_000, manual_price: true, promo_type: null, promo_name: null })
    expect(setManualPrice(line, 2_250.5).ok).toBe(true)
    expect(line).toMatchObject({ harga_jual: 2_251, subtotal: 4_502 })
  })
})

describe('amounts', () => {
  it('totals with bonus lines, less points, never below 0, and sums only promotional savings', () => {
    const cart = [
      { harga_jual: 9_000, original_price: 10_000, qty: 3, subtotal: 27_000, promo_type: 'diskon_persen' },
      { harga_jual: 4_000, original_price: 5_000, qty: 1, subtotal: 4_000, promo_type: 'diskon_nominal', manual_price: true },
      { harga_jual: 2_500, original_price: 2_500, qty: 2, subtotal: 5_000, promo_type: 'bonus', is_promo_item: true },
    ]
    expect(cartTotal(cart)).toBe(36_000)
    expect(cartTotal(cart, 6_000)).toBe(30_000)
    expect(cartTotal(cart, 99_000)).toBe(0)
    expect(promoSavings(cart)).toBe(3_000)
  })
})

describe('autosave', () => {
  it('writes the cart and member, removes the key for an empty cart, and restores dropping orphan bonus lines', () => {
    const storage = memoryStorage()
    const cart = [
      { id_produk: 7, id_satuan: 1, qty: 1 },
      { id_produk: 2, id_satuan: 1, qty: 1, is_promo_item: true, bonus_key: 'bonus_7_1_2_1' },
      { id_produk: 3, id_satuan: 1, qty: 1, is_promo_item: true, bonus_key: 'bonus_70_1_3_1' },
    ]
    saveCart(storage, cart, { id_member: 4, nama: 'Ani' }, 123)
    expect(JSON.parse(storage.getItem(AUTOSAVE_KEY)).updated_at).toBe(123)
    const restored = restoreCart(storage)
    expect(restored.member).toEqual({ id_member: 4, nama: 'Ani' })
    expect(restored.cart.map(l => l.id_produk)).toEqual([7, 2])
    saveCart(storage, [], null)
    expect(storage.getItem(AUTOSAVE_KEY)).toBe(null)
  })

  it.each([['not json'], ['{"cart":[]}'], ['{"member":null}']])('removes an unusable save %s', text => {
    const storage = memoryStorage({ [AUTOSAVE_KEY]: text })
    expect(restoreCart(storage)).toBe(null)
    expect(storage.getItem(AUTOSAVE_KEY)).toBe(null)
  })
})

describe('lines of a recorded sale', () => {
  it('come at their recorded prices, marked as set by hand, bonus lines as bonus lines', () => {
    const lines = editLines([
      { id_detail: 5, id_produk: 7, id_satuan: 1, nama_produk: 'Kopi', nama_satuan: 'PCS', harga_jual: 2_700, jumlah: 3, subtotal: 8_100, is_bonus: false },
      { id_detail: 6, id_produk: 8, id_satuan: 1, nama_produk: 'Gula', nama_satuan: 'PCS', harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true },
    ])
    expect(lines).toEqual([
      {
        id_detail: 5,
        id_produk: 7,
        id_satuan: 1,
        kode_produk: '',
        nama_produk: 'Kopi',
        nama_satuan: 'PCS',
        harga_jual: 2_700,
        original_price: 2_700,
        harga_beli: 0,
        qty: 3,
        subtotal: 8_100,
        is_promo_item: false,
        promo_type: null,
        promo_value: null,
        promo_name: null,
        manual_price: true,
        loaded_qty: 3,
        carried_diskon: 0,
      },
      {
        id_detail: 6,
        id_produk: 8,
        id_satuan: 1,
        kode_produk: '',
        nama_produk: 'Gula',
        nama_satuan: 'PCS',
        harga_jual: 0,
        original_price: 0,
        harga_beli: 0,
        qty: 1,
        subtotal: 0,
        is_promo_item: true,
        bonus_key: 'loaded_6',
        promo_type: 'bonus',
        promo_value: null,
        promo_name: null,
        manual_price: true,
        loaded_qty: 1,
        carried_diskon: 0,
      },
    ])
  })

  // Tea sold at 4,500 (list price 5,000) x 5, coffee at its full 3,000 x 2,
  // sugar free; the sale stored a discount of 2,500.
  const sale = () =>
    editLines([
      { id_detail: 1, id_produk: 1, id_satuan: 1, nama_produk: 'Teh', nama_satuan: 'PCS', harga_jual: 4_500, jumlah: 5, subtotal: 22_500, is_bonus: false },
      { id_detail: 2, id_produk: 2, id_satuan: 1, nama_produk: 'Kopi', nama_satuan: 'PCS', harga_jual: 3_000, jumlah: 2, subtotal: 6_000, is_bonus: false },
      { id_detail: 3, id_produk: 3, id_satuan: 1, nama_produk: 'Gula', nama_satuan: 'PCS', harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true },
    ])
  const units = new Map([
    [1, [{ id_satuan: 1, harga_jual: 5_000, konversi: 1, stok_satuan: 45 }, { id_satuan: 2, harga_jual: 55_000, konversi: 12, stok_satuan: 3 }]],
    [2, [{ id_satuan: 1, harga_jual: 3_000, konversi: 1, stok_satuan: 0 }]],
    [3, [{ id_satuan: 1, harga_jual: 12_000, konversi: 1, stok_satuan: 19 }]],
  ])

  it('carry the stored discount on the lines that saved, and keep it whole on an unchanged cart', () => {
    const cart = sale()
    carryDiskon(cart, 2_500, units)
    expect(cart.map(l => l.carried_diskon)).toEqual([2_500, 0, 0])
    expect(carriedSavings(cart)).toBe(2_500)
    expect(promoSavings(cart)).toBe(0)
  })

  it.each([
    ['lowered from 5 to 2', cart => (cart[0].qty = 2), 1_000],
    ['lowered to 1', cart => (cart[0].qty = 1), 500],
    ['raised to 8', cart => (cart[0].qty = 8), 2_500],
    ['removed', cart => removeLine(cart, 0), 0],
    ['an undiscounted line removed', cart => removeLine(cart, 1), 2_500],
    ['a price set by hand', cart => setManualPrice(cart[0], 4_800), 0],
  ])('carry the share of a discounted line %s in proportion', (_, change, carried) => {
    const cart = sale()
    carryDiskon(cart, 2_500, units)
    change(cart)
    expect(carriedSavings(cart)).toBe(carried)
  })

  it('share a discount by value when no line shows a saving today, in whole rupiah that add up', () => {
    const cart = sale()
    const repriced = new Map([[1, [{ id_satuan: 1, harga_jual: 4_500, konversi: 1 }]], [2, [{ id_satuan: 1, harga_jual: 3_000, konversi: 1 }]]])
    carryDiskon(cart, 1_001, repriced)
    // 22,500 : 6,000 of 1,001 is 790.26 : 210.74; the spare rupiah goes to the larger remainder.
    expect(cart.map(l => l.carried_diskon)).toEqual([790, 211, 0])
    expect(carriedSavings(cart)).toBe(1_001)
    const none = sale()
    carryDiskon(none, 0, units)
    expect(carriedSavings(none)).toBe(0)
  })

  it('count as stock what the shop holds plus what the sale holds, so "+" works up to it', () => {
    const cart = sale()
    loadedStock(cart, units)
    expect(cart.map(l => [l.konversi_satuan, l.stok_dasar])).toEqual([
      [1, 50],
      [1, 2],
      [1, 20],
    ])
    // Coffee: none left in the shop, two in the sale: "+" stops at two.
    expect(plusLine(cart, 1)).toEqual({ ok: false, message: 'Stok Kopi tidak cukup! Maksimal 2 PCS' })
    cart[1].qty = 1
    expect(plusLine(cart, 1)).toEqual({ ok: true })
    for (let i = 5; i < 50; i++) expect(plusLine(cart, 0)).toEqual({ ok: true })
    expect(plusLine(cart, 0).ok).toBe(false)
  })

  it('let a loaded bonus line be lowered and removed, never raised', () => {
    const cart = sale()
    loadedStock(cart, units)
    expect(plusLine(cart, 2)).toEqual({ ok: false })
    expect(removeLine(cart, 2)).toEqual({ ok: true })
    expect(cart).toHaveLength(2)
  })
})
