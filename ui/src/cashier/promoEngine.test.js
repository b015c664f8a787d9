import { describe, expect, it, vi } from 'vitest'
import { addInUnit, carriedSavings, carryDiskon, cartTotal, editLines, isBonus, promoSavings, setManualPrice } from './cart'
import {
  applyPromos,
  berlakuText,
  bonusKey,
  createPromoRunner,
  pillColor,
  promoBadge,
  promoIcon,
  promoKind,
  promoProducts,
  stripArrows,
} from './promoEngine'
import { mapItems } from './transaksiService'

const product = (id, stok = 1_000) => ({ id_produk: id, kode_produk: `P${id}`, nama_produk: `Produk ${id}`, stok_dasar: stok })
const unit = (id, harga) => ({ id_satuan: id, nama_satuan: `U${id}`, harga_jual: harga, harga_beli: 0, konversi: 1 })

const discount = (nama, prioritas, idProduk, beli, tipe, value) => ({
  id_promo: prioritas * 100 + idProduk,
  nama,
  prioritas,
  berlaku_hingga: null,
  rules: [{ id_rule: 1, id_produk: idProduk, id_satuan: 1, beli_qty: beli, tipe_diskon: tipe, diskon_value: value, bonuses: [] }],
})
const bonusPromo = (nama, prioritas, idProduk, beli, bonuses) => ({
  id_promo: prioritas * 100 + idProduk,
  nama,
  prioritas,
  berlaku_hingga: null,
  rules: [{ id_rule: 2, id_produk: idProduk, id_satuan: 1, beli_qty: beli, tipe_diskon: 'none', diskon_value: 0, bonuses }],
})
const bonus = (idProduk, qty, { tebus = 0, multiple = true } = {}) => ({
  id: idProduk,
  id_produk: idProduk,
  id_satuan: 1,
  bonus_qty: qty,
  harga_tebus: tebus,
  is_multiple: multiple,
})
const lookup = vi.fn(async (idProduk, idSatuan) => ({
  id_produk: idProduk,
  nama_produk: `Bonus ${idProduk}`,
  kode_produk: `B${idProduk}`,
  id_satuan: idSatuan,
  nama_satuan: 'PCS',
  harga_jual: 9_999,
  harga_beli: 1_000,
}))

function cartOf(...lines) {
  const cart = []
  for (const [id, harga, qty] of lines) addInUnit(cart, product(id), unit(1, harga), qty, 1)
  return cart
}

describe('the engine on single rules', () => {
  const cases = [
    { name: '3 for 10 % does nothing on 2', promos: [discount('A', 1, 1, 3, 'persen', 10)], qty: 2, price: 10_000, expect: [10_000, null] },
    { name: '3 for 10 % discounts all 3', promos: [discount('A', 1, 1, 3, 'persen', 10)], qty: 3, price: 10_005, expect: [9_005, 'diskon_persen'] },
    {
      name: 'priority 5 is applied after priority 1',
      promos: [discount('Nominal', 5, 1, 1, 'nominal', 5_000), discount('Persen', 1, 1, 1, 'persen', 10)],
      qty: 1,
      price: 20_000,
      expect: [15_000, 'diskon_nominal'],
    },
    { name: 'a nominal above the price gives 0', promos: [discount('A', 1, 1, 1, 'nominal', 50_000)], qty: 1, price: 20_000, expect: [0, 'diskon_nominal'] },
    { name: 'a percentage above 100 gives 0', promos: [discount('A', 1, 1, 1, 'persen', 120)], qty: 1, price: 20_000, expect: [0, 'diskon_persen'] },
    { name: 'a fractional nominal leaves a whole price', promos: [discount('A', 1, 1, 1, 'nominal', 0.5)], qty: 1, price: 1_000, expect: [1_000, 'diskon_nominal'] },
  ]
  it.each(cases)('$name', async c => {
    const cart = cartOf([1, c.price, c.qty])
    await applyPromos(cart, c.promos, lookup)
    expect([cart[0].harga_jual, cart[0].promo_type]).toEqual(c.expect)
    expect(cart[0].subtotal).toBe(cart[0].harga_jual * cart[0].qty)
  })

  it('gives bonuses by multiples or once, at their redeem price, and removes them below the buy quantity', async () => {
    const multiple = [bonusPromo('B', 1, 1, 2, [bonus(5, 1, { tebus: 2_500 })])]
    const cart = cartOf([1, 10_000, 5])
    await applyPromos(cart, multiple, lookup)
    expect(cart[1]).toEqual({
      id_produk: 5,
      id_satuan: 1,
      kode_produk: 'B5',
      nama_produk: 'Bonus 5',
      nama_satuan: 'PCS',
      harga_jual: 2_500,
      original_price: 2_500,
      harga_beli: 1_000,
      qty: 2,
      subtotal: 5_000,
      is_promo_item: true,
      bonus_key: 'bonus_1_1_5_1',
      promo_type: 'bonus',
      promo_value: null,
      promo_name: 'B',
      manual_price: false,
    })
    expect(cartTotal(cart)).toBe(55_000)
    expect(promoSavings(cart)).toBe(0)

    const once = [bonusPromo('B', 1, 1, 2, [bonus(5, 1, { multiple: false })])]
    await applyPromos(cart, once, lookup)
    expect(cart[1]).toMatchObject({ qty: 1, harga_jual: 0, subtotal: 0 })

    cart[0].qty = 1
    await applyPromos(cart, once, lookup)
    expect(cart).toHaveLength(1)
  })

  it('neither discounts a line with a manual price nor counts it as a buy line', async () => {
    const cart = cartOf([1, 10_000, 4])
    setManualPrice(cart[0], 9_000)
    await applyPromos(cart, [discount('A', 1, 1, 1, 'persen', 50), bonusPromo('B', 2, 1, 1, [bonus(5, 1)])], lookup)
    expect(cart).toHaveLength(1)
    expect(cart[0]).toMatchObject({ harga_jual: 9_000, promo_type: null })
  })

  it('keeps the loaded lines of an edit as they were and gives a line added during it its promotion', async () => {
    const cart = editLines([
      { id_detail: 1, id_produk: 1, id_satuan: 1, harga_jual: 9_000, jumlah: 4, subtotal: 36_000, is_bonus: false },
      { id_detail: 2, id_produk: 5, id_satuan: 1, harga_jual: 0, jumlah: 1, subtotal: 0, is_bonus: true },
    ])
    carryDiskon(cart, 4_000, new Map([[1, [{ id_satuan: 1, harga_jual: 10_000, konversi: 1 }]]]))
    addInUnit(cart, product(2), unit(1, 20_000), 2, 1)
    const promos = [discount('A', 1, 1, 1, 'persen', 50), bonusPromo('B', 2, 1, 1, [bonus(5, 1)]), discount('C', 3, 2, 2, 'nominal', 1_500)]
    await applyPromos(cart, promos, lookup)
    expect(cart.map(l => [l.id_produk, l.harga_jual, l.qty, isBonus(l)])).toEqual([
      [1, 9_000, 4, false],
      [5, 0, 1, true],
      [2, 18_500, 2, false],
    ])
    // The stored 4,000 and the new line's 3,000.
    expect(promoSavings(cart) + carriedSavings(cart)).toBe(7_000)
  })

  it('without promotions leaves the lines as they were, promotion fields included', async () => {
    const cart = cartOf([1, 10_000, 1])
    Object.assign(cart[0], { harga_jual: 8_000, subtotal: 8_000, promo_type: 'diskon_nominal', promo_value: 2_000, promo_name: 'Lama' })
    const before = structuredClone(cart)
    await applyPromos(cart, [], lookup)
    expect(cart).toEqual(before)
  })

  it('writes a missing unit as null in the bonus key', () => {
    expect(bonusKey({ id_produk: 1, id_satuan: null }, { id_produk: 2, id_satuan: 3 })).toBe('bonus_1_null_2_3')
  })
})

describe('overlapping runs', () => {
  it('run one after another, so a bonus looked up once is added once', async () => {
    let release
    const slow = vi.fn(
      (idProduk, idSatuan) =>
        new Promise(resolve => {
          release = () => resolve({ kode_produk: 'B', nama_produk: 'B', nama_satuan: 'PCS', harga_beli: 0, id_produk: idProduk, id_satuan: idSatuan })
        }),
    )
    const cart = cartOf([1, 10_000, 2])
    const runner = createPromoRunner({ cart: () => cart, promos: () => [bonusPromo('B', 1, 1, 1, [bonus(5, 1)])], lookupBonus: slow })
    const first = runner.run()
    cart[0].qty = 3
    const second = runner.run()
    expect(second).toBe(first)
    release()
    await first
    expect(cart.filter(isBonus)).toHaveLength(1)
    expect(cart[1].qty).toBe(3)
    expect(slow).toHaveBeenCalledTimes(1)
    expect(runner.busy()).toBe(false)
  })
})

// ---- Random carts --------------------------------------------------------------

function mulberry32(seed) {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
}

// The native checkout's checks on the mapped lines and the total.
function checkoutProblems(items, total, potongan) {
  const problems = []
  items.forEach((it, i) => {
    if (!Number.isInteger(it.jumlah) || it.jumlah < 1 || it.jumlah > 1_000_000) problems.push(`#${i + 1} jumlah`)
    if (!Number.isInteger(it.harga_jual) || it.harga_jual < 0) problems.push(`#${i + 1} harga`)
    if (it.harga_jual * it.jumlah !== it.subtotal) problems.push(`#${i + 1} subtotal`)
  })
  const sum = items.reduce((a, it) => a + it.subtotal, 0)
  const expected = sum - potongan < 1 ? 0 : sum - potongan
  if (Math.round(total) !== expected) problems.push(`total ${total} != ${expected}`)
  return problems
}

describe('random carts and promotions', () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])('seed %i keeps the engine sound', async seed => {
    const rnd = mulberry32(seed)
    const int = (lo, hi) => lo + Math.floor(rnd() * (hi - lo + 1))
    const promos = []
    for (let p = 0; p < int(1, 6); p++) {
      const rules = []
      for (let r = 0; r < int(1, 3); r++) {
        const kind = ['persen', 'nominal', 'none'][int(0, 2)]
        rules.push({
          id_rule: p * 10 + r,
          id_produk: int(1, 5),
          id_satuan: 1,
          beli_qty: int(1, 4),
          tipe_diskon: kind,
          diskon_value: kind === 'persen' ? int(1, 100) + rnd() : kind === 'nominal' ? int(1, 30_000) + rnd() : 0,
          bonuses:
            kind === 'none'
              ? Array.from({ length: int(1, 2) }, () => bonus(int(1, 6), int(1, 3), { tebus: rnd() < 0.5 ? 0 : int(0, 5_000) + 0.5, multiple: rnd() < 0.5 }))
              : [],
        })
      }
      promos.push({ id_promo: p, nama: `Promo ${p}`, prioritas: int(1, 3), berlaku_hingga: null, rules })
    }
    const cart = []
    const runner = createPromoRunner({ cart: () => cart, promos: () => promos, lookupBonus: lookup })
    for (let step = 0; step < 40; step++) {
      const id = int(1, 5)
      const listPrice = int(1, 40) * 500 + (rnd() < 0.2 ? 0.5 : 0)
      const action = int(0, 3)
      if (action === 0 || cart.length === 0) addInUnit(cart, product(id), unit(1, listPrice), int(1, 4), 1)
      else if (action === 1) {
        const line = cart.find(l => !isBonus(l) && l.id_produk === id)
        if (line) line.qty = Math.max(1, line.qty + int(-2, 2))
        if (line) line.subtotal = line.harga_jual * line.qty
      } else if (action === 2) {
        const i = cart.findIndex(l => !isBonus(l))
        if (i >= 0 && rnd() < 0.3) cart.splice(i, 1)
      } else {
        const line = cart.find(l => !isBonus(l))
        if (line && rnd() < 0.2) setManualPrice(line, line.harga_beli + int(0, 9_000) + 0.5)
      }
      runner.run()
      await runner.run()

      const settled = structuredClone(cart)
      await applyPromos(cart, promos, lookup)
      expect(cart).toEqual(settled)

      const keys = cart.filter(isBonus).map(l => l.bonus_key)
      expect(new Set(keys).size).toBe(keys.length)
      for (const line of cart) {
        if (isBonus(line)) {
          const buy = line.bonus_key.split('_')[1]
          expect(cart.some(l => !isBonus(l) && String(l.id_produk) === buy && !l.manual_price)).toBe(true)
        } else if (line.promo_type === 'diskon_persen' || line.promo_type === 'diskon_nominal') {
          expect(line.harga_jual).toBeGreaterThanOrEqual(0)
          expect(line.harga_jual).toBeLessThanOrEqual(line.original_price)
        }
      }
      const potongan = int(0, 3) === 0 ? int(0, 20_000) : 0
      expect(checkoutProblems(mapItems(cart), cartTotal(cart, potongan), potongan)).toEqual([])
    }
  })
})

describe('the strip', () => {
  const rule = (tipe, value, nama, bonuses = []) => ({ tipe_diskon: tipe, diskon_value: value, nama_produk: nama, bonuses })
  it.each([
    [{ rules: [rule('none', 0, 'Teh', [bonus(1, 1)]), rule('nominal', 2_000, 'Gula')] }, 'nominal', '💰', 'Teh & Gula', 'BONUS'],
    [{ rules: [rule('persen', 15, 'Teh'), rule('nominal', 1, 'A'), rule('none', 0, 'B')] }, 'persen', '🏷️', 'Teh +2 lainnya', '15% OFF'],
    [{ rules: [rule('nominal', 2_500, '')] }, 'nominal', '💰', '', '-Rp3rb'],
    [{ rules: [] }, 'bonus', '🎁', '', ''],
    [{ rules: [rule('none', 0, 'Teh')] }, 'bonus', '🎁', 'Teh', ''],
  ])('%j is %s', (promo, kind, icon, products, badge) => {
    expect(promoKind(promo)).toBe(kind)
    expect(promoIcon(promo)).toBe(icon)
    expect(promoProducts(promo)).toBe(products)
    expect(promoBadge(promo)).toBe(badge)
  })

  it('cycles pill colours and shows arrows only where more than 2 pixels are hidden', () => {
    expect([0, 4, 5].map(pillColor)).toEqual(['warning', 'purple', 'warning'])
    expect(stripArrows({ scrollLeft: 0, scrollWidth: 500, clientWidth: 498 })).toEqual({ left: false, right: false })
    expect(stripArrows({ scrollLeft: 3, scrollWidth: 500, clientWidth: 300 })).toEqual({ left: true, right: true })
    expect(berlakuText('2025-03-31 23:59:59')).toBe('31 Mar 2025')
    expect(berlakuText(null)).toBe('')
  })
})
