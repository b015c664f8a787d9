// The cart of the counter: its lines, the amounts taken from them, the page's
// own stock check, and every change a cashier makes to a line. The cart is a
// plain array the screen keeps reactive; each change here works on it in place.

export const AUTOSAVE_KEY = 'pos_kasir_cart_v2'

// Money in the cart is whole rupiah, halves upward; anything that is not a
// number counts as 0. A price and its subtotal rounded apart could disagree
// with the checkout's own sum, so every price is made whole as it enters a line.
export function wholeRupiah(value) {
  const n = Number(value)
  return value === null || value === undefined || !Number.isFinite(n) ? 0 : Math.round(n)
}

export const isBonus = line => line?.is_promo_item === true

// A value as a number; missing, empty or not a number counts as 0.
export const num = value => {
  const n = Number(value)
  return value === null || value === undefined || value === '' || !Number.isFinite(n) ? 0 : n
}

const sameUnit = (line, idProduk, idSatuan) =>
  !isBonus(line) && Number(line.id_produk) === Number(idProduk) && (line.id_satuan ?? null) === (idSatuan ?? null)

// Sum of the line subtotals, bonus lines included, less the point discount; never below 0.
export function cartTotal(cart, potonganPoint = 0) {
  const sum = cart.reduce((acc, line) => acc + num(line.subtotal), 0)
  return Math.max(0, sum - num(potonganPoint))
}

const DISCOUNT_TYPES = new Set(['diskon_persen', 'diskon_nominal'])

// What the promotions took off the list prices: the sale's `diskon`.
export function promoSavings(cart) {
  return cart.reduce(
    (acc, line) =>
      DISCOUNT_TYPES.has(line.promo_type) && !line.manual_price
        ? acc + (num(line.original_price) - num(line.harga_jual)) * num(line.qty)
        : acc,
    0,
  )
}

// Whether `qty` more of a product in one unit fit the stock the lookup
// reported: each unit is counted on its own, bonus lines not at all.
export function stockCheck(cart, { idProduk, idSatuan, konversi, qty, stok }) {
  const k = num(konversi) > 0 ? num(konversi) : 1
  const available = Math.floor(num(stok) / k)
  const inCart = cart.filter(line => sameUnit(line, idProduk, idSatuan)).reduce((acc, line) => acc + num(line.qty), 0)
  return { ok: available >= inCart + qty, available, inCart, left: Math.max(0, available - inCart) }
}

// The quantity an add uses: the one asked for, else a pending quantity above 1, else 1.
export function addQuantity(q, pendingQty) {
  if (num(q) > 0) return Math.floor(num(q))
  if (num(pendingQty) > 1) return Math.floor(num(pendingQty))
  return 1
}

// What every cart line starts with: the product and unit it sells (from
// `unit`), their names and buying price (from `about`), and its price, the
// same as offered until a promotion or a hand changes it.
export const lineHead = (unit, about, price) => ({
  id_produk: unit.id_produk,
  id_satuan: unit.id_satuan ?? null,
  kode_produk: about.kode_produk ?? '',
  nama_produk: about.nama_produk ?? '',
  nama_satuan: about.nama_satuan ?? '',
  harga_jual: price,
  original_price: price,
  harga_beli: num(about.harga_beli),
})

function addLine(cart, item, qty) {
  const check = stockCheck(cart, { idProduk: item.id_produk, idSatuan: item.id_satuan, konversi: item.konversi, qty, stok: item.stok })
  if (!check.ok) return { ok: false, check }
  const existing = cart.find(line => sameUnit(line, item.id_produk, item.id_satuan))
  if (existing) {
    existing.qty = num(existing.qty) + qty
    existing.subtotal = num(existing.harga_jual) * existing.qty
    return { ok: true, line: existing }
  }
  const price = wholeRupiah(item.harga_jual)
  const line = {
    ...lineHead(item, item, price),
    qty,
    subtotal: price * qty,
    konversi_satuan: num(item.konversi) > 0 ? num(item.konversi) : 1,
    stok_dasar: num(item.stok),
    is_promo_item: false,
    promo_type: null,
    promo_value: null,
    promo_name: null,
    manual_price: false,
  }
  cart.push(line)
  return { ok: true, line }
}

const shortText = (check, namaSatuan) =>
  `Stok tidak cukup! Sisa ${check.left}${namaSatuan ? ` ${namaSatuan}` : ''}, di cart sudah ${check.inCart}`

// Adds a product in a unit chosen from its unit list. The stock is the
// product's own `stok_dasar`.
export function addInUnit(cart, product, unit, q, pendingQty) {
  const qty = addQuantity(q, pendingQty)
  const result = addLine(
    cart,
    {
      id_produk: product.id_produk,
      id_satuan: unit.id_satuan ?? null,
      kode_produk: product.kode_produk,
      nama_produk: product.nama_produk,
      nama_satuan: unit.nama_satuan,
      harga_jual: unit.harga_jual,
      harga_beli: unit.harga_beli,
      konversi: unit.konversi,
      stok: product.stok_dasar,
    },
    qty,
  )
  if (result.ok) return result
  const namaSatuan = unit.nama_satuan ?? ''
  const message =
    result.check.left === 0 ? `Stok ${product.nama_produk} (${namaSatuan}) habis!` : shortText(result.check, namaSatuan)
  return { ok: false, message }
}

// Adds a lookup row in the unit it came with (no unit list, or none answered).
export function addRow(cart, row, q, pendingQty) {
  const qty = addQuantity(q, pendingQty)
  const result = addLine(
    cart,
    {
      id_produk: row.id_produk,
      id_satuan: row.id_satuan ?? null,
      kode_produk: row.kode_produk,
      nama_produk: row.nama_produk,
      nama_satuan: row.nama_satuan ?? '',
      harga_jual: row.harga_jual,
      harga_beli: row.harga_beli,
      konversi: row.konversi,
      stok: row.stok_dasar,
    },
    qty,
  )
  if (result.ok) return result
  const message =
    result.check.left === 0 ? `Stok ${row.nama_produk} habis!` : shortText(result.check, row.nama_satuan ?? '')
  return { ok: false, message }
}

// One more of a line, within the stock the line was added with.
export function plusLine(cart, index) {
  const line = cart[index]
  if (!line || isBonus(line)) return { ok: false }
  const check = stockCheck(cart, {
    idProduk: line.id_produk,
    idSatuan: line.id_satuan,
    konversi: line.konversi_satuan,
    qty: 1,
    stok: line.stok_dasar,
  })
  if (!check.ok) {
    return { ok: false, message: `Stok ${line.nama_produk} tidak cukup! Maksimal ${check.available} ${line.nama_satuan ?? ''}` }
  }
  line.qty = num(line.qty) + 1
  line.subtotal = num(line.harga_jual) * line.qty
  return { ok: true }
}

// One fewer; the last one takes the line away.
export function minusLine(cart, index) {
  const line = cart[index]
  if (!line || (isBonus(line) && !isLoaded(line))) return { ok: false }
  if (num(line.qty) <= 1) return removeLine(cart, index)
  line.qty = num(line.qty) - 1
  line.subtotal = num(line.harga_jual) * line.qty
  return { ok: true }
}

// A promotion's bonus line goes with its promotion; a loaded one by hand.
export function removeLine(cart, index) {
  const line = cart[index]
  if (!line || (isBonus(line) && !isLoaded(line))) return { ok: false }
  cart.splice(index, 1)
  return { ok: true }
}

export const HARGA_DI_BAWAH_BELI = 'Harga tidak boleh di bawah harga beli'

// A price set by hand: never below the buying price; promotions leave the
// line alone from then on.
export function setManualPrice(line, value) {
  if (!line || isBonus(line)) return { ok: false }
  const n = Number(value)
  if (value === '' || value === null || value === undefined || !Number.isFinite(n) || n < num(line.harga_beli)) {
    return { ok: false, message: HARGA_DI_BAWAH_BELI }
  }
  line.harga_jual = wholeRupiah(n)
  line.subtotal = line.harga_jual * num(line.qty)
  line.manual_price = true
  line.promo_type = null
  line.promo_name = null
  // A price set anew is the cashier's own: the sale's old discount no longer applies to it.
  line.carried_diskon = 0
  return { ok: true }
}

// Writes the cart for a reload; an empty cart removes the key. Storage
// failures are ignored: the cart on screen is what counts.
export function saveCart(storage, cart, member, now = Date.now()) {
  try {
    if (cart.length === 0) storage.removeItem(AUTOSAVE_KEY)
    else storage.setItem(AUTOSAVE_KEY, JSON.stringify({ cart, member: member ?? null, updated_at: now }))
  } catch {
    // full or blocked storage
  }
}

export function clearSavedCart(storage) {
  try {
    storage.removeItem(AUTOSAVE_KEY)
  } catch {
    // blocked storage
  }
}

// The autosaved cart and member, or null. Bonus lines whose buy product is
// no longer in the cart are dropped; an unreadable or empty save is removed.
export function restoreCart(storage) {
  let text
  try {
    text = storage.getItem(AUTOSAVE_KEY)
  } catch {
    return null
  }
  if (text === null || text === undefined) return null
  let saved
  try {
    saved = JSON.parse(text)
  } catch {
    clearSavedCart(storage)
    return null
  }
  if (!saved || !Array.isArray(saved.cart) || saved.cart.length === 0) {
    clearSavedCart(storage)
    return null
  }
  const buyProducts = new Set(saved.cart.filter(line => !isBonus(line)).map(line => String(line.id_produk)))
  const cart = saved.cart.filter(line => !isBonus(line) || buyProducts.has(String(line.bonus_key ?? '').split('_')[1]))
  return { cart, member: saved.member ?? null }
}

// The lines of a recorded sale, for an edit. They keep their recorded
// prices as set by hand, so saving an unchanged sale keeps its money: a
// promotion would otherwise discount a promotional price again. A bonus line
// comes back as a bonus line; being loaded, no promotion run drops it.
export function editLines(items) {
  return (Array.isArray(items) ? items : []).map(item => {
    const price = wholeRupiah(item.harga_jual)
    const bonus = item.is_bonus === true || item.is_bonus === 1
    return {
      id_detail: item.id_detail,
      ...lineHead(item, item, price),
      qty: num(item.jumlah),
      subtotal: num(item.subtotal),
      is_promo_item: bonus,
      ...(bonus ? { bonus_key: `loaded_${item.id_detail}` } : {}),
      promo_type: bonus ? 'bonus' : null,
      promo_value: null,
      promo_name: null,
      manual_price: true,
      loaded_qty: num(item.jumlah),
      carried_diskon: 0,
    }
  })
}

export const isLoaded = line => num(line?.loaded_qty) > 0

const unitKey = (idProduk, idSatuan) => `${Number(idProduk)}_${idSatuan ?? 'null'}`

// Gives each loaded line its unit's conversion and, as its stock, what the
// shop holds now plus what the sale itself holds of the product (the edit
// gives that back first). `units` maps a product id to its unit rows.
export function loadedStock(cart, units) {
  const held = new Map()
  for (const line of cart) {
    const unit = (units.get(Number(line.id_produk)) ?? []).find(u => Number(u.id_satuan) === Number(line.id_satuan))
    line.konversi_satuan = num(unit?.konversi) > 0 ? num(unit.konversi) : 1
    held.set(Number(line.id_produk), (held.get(Number(line.id_produk)) ?? 0) + line.konversi_satuan * num(line.qty))
  }
  for (const line of cart) {
    const rows = units.get(Number(line.id_produk)) ?? []
    const base = rows.find(u => num(u.konversi) === 1) ?? rows[0]
    const now = base ? num(base.stok_satuan) * Math.max(1, num(base.konversi)) : 0
    line.stok_dasar = now + (held.get(Number(line.id_produk)) ?? 0)
  }
}

// Shares the sale's stored discount out over its loaded lines, in whole
// rupiah that add up to it: each line by what it saved against its unit's
// price of today, or by its value when no line shows a saving.
export function carryDiskon(cart, diskon, units) {
  const total = Math.max(0, Math.round(num(diskon)))
  const lines = cart.filter(line => isLoaded(line) && !isBonus(line))
  const todayPrice = line =>
    num((units.get(Number(line.id_produk)) ?? []).find(u => Number(u.id_satuan) === Number(line.id_satuan))?.harga_jual)
  let weights = lines.map(line => Math.max(0, todayPrice(line) - num(line.harga_jual)) * num(line.qty))
  if (weights.every(w => w === 0)) weights = lines.map(line => num(line.subtotal))
  const sum = weights.reduce((a, w) => a + w, 0)
  if (total === 0 || sum === 0) return
  const exact = weights.map(w => (total * w) / sum)
  const shares = exact.map(Math.floor)
  let left = total - shares.reduce((a, v) => a + v, 0)
  const order = exact.map((v, i) => [v - shares[i], i]).sort((a, b) => b[0] - a[0])
  for (const [, i] of order) {
    if (left <= 0) break
    shares[i] += 1
    left -= 1
  }
  lines.forEach((line, i) => {
    line.carried_diskon = shares[i]
  })
}

// The stored discount the edit still carries: a loaded line keeps its share
// for the part of its loaded quantity it still sells; more of it adds
// nothing, a removed line takes its share away.
export function carriedSavings(cart) {
  return cart.reduce((acc, line) => {
    const share = num(line.carried_diskon)
    if (share === 0 || !isLoaded(line)) return acc
    return acc + Math.round((share * Math.min(num(line.qty), num(line.loaded_qty))) / num(line.loaded_qty))
  }, 0)
}
