// Promotions at the counter: the engine that reprices the cart and keeps its
// bonus lines after every change, and what the promotion strip and its
// detail dialog show of a promotion.
import { formatKompak } from '@/utils/format'
import { isBonus, isLoaded, lineHead, num, wholeRupiah } from './cart'

const unitText = id => (id === null || id === undefined ? 'null' : String(id))

export const bonusKey = (buy, bonus) =>
  `bonus_${buy.id_produk}_${unitText(buy.id_satuan)}_${bonus.id_produk}_${unitText(bonus.id_satuan)}`

// Promotions smallest priority first; equal priorities keep their order.
const byPriority = promos =>
  promos
    .map((p, i) => ({ p, i }))
    .sort((a, b) => num(a.p.prioritas) - num(b.p.prioritas) || a.i - b.i)
    .map(x => x.p)

const sameId = (a, b) => (a === null || a === undefined ? b === null || b === undefined : Number(a) === Number(b))

// One run over the cart, in place. `lookupBonus(idProduk, idSatuan)` answers
// the bonus product's detail or null. Prices that leave a line are whole rupiah.
export async function applyPromos(cart, promos, lookupBonus) {
  if (!Array.isArray(promos) || promos.length === 0) return
  for (const line of cart) {
    if (isBonus(line)) continue
    line.promo_type = null
    line.promo_value = null
    line.promo_name = null
    if (!line.manual_price) {
      line.harga_jual = num(line.original_price)
      line.subtotal = line.harga_jual * num(line.qty)
    }
  }
  const keys = new Set()
  for (const promo of byPriority(promos)) {
    for (const rule of Array.isArray(promo.rules) ? promo.rules : []) {
      const line = cart.find(
        l => !isBonus(l) && Number(l.id_produk) === Number(rule.id_produk) && sameId(l.id_satuan, rule.id_satuan),
      )
      if (!line || num(line.qty) < num(rule.beli_qty) || line.manual_price) continue
      if (rule.tipe_diskon === 'persen') {
        const v = num(rule.diskon_value)
        line.harga_jual = Math.max(0, Math.round(num(line.original_price) * (1 - v / 100)))
        line.subtotal = line.harga_jual * num(line.qty)
        line.promo_type = 'diskon_persen'
        line.promo_value = v
        line.promo_name = promo.nama
      } else if (rule.tipe_diskon === 'nominal') {
        const v = num(rule.diskon_value)
        line.harga_jual = wholeRupiah(Math.max(0, num(line.original_price) - v))
        line.subtotal = line.harga_jual * num(line.qty)
        line.promo_type = 'diskon_nominal'
        line.promo_value = v
        line.promo_name = promo.nama
      } else if (rule.tipe_diskon === 'none' && Array.isArray(rule.bonuses) && rule.bonuses.length > 0) {
        for (const bonus of rule.bonuses) {
          await applyBonus(cart, keys, promo, rule, line, bonus, lookupBonus)
        }
      }
    }
  }
  for (let i = cart.length - 1; i >= 0; i--) {
    if (isBonus(cart[i]) && !isLoaded(cart[i]) && !keys.has(cart[i].bonus_key)) cart.splice(i, 1)
  }
}

async function applyBonus(cart, keys, promo, rule, line, bonus, lookupBonus) {
  const beli = num(rule.beli_qty)
  const q = bonus.is_multiple && beli > 0 ? num(bonus.bonus_qty) * Math.floor(num(line.qty) / beli) : num(bonus.bonus_qty)
  const key = bonusKey(line, bonus)
  keys.add(key)
  const price = wholeRupiah(bonus.harga_tebus)
  const existing = cart.find(l => isBonus(l) && l.bonus_key === key)
  if (existing) {
    existing.qty = q
    existing.harga_jual = price
    existing.subtotal = price * q
    return
  }
  let detail
  try {
    detail = await lookupBonus(bonus.id_produk, bonus.id_satuan)
  } catch (e) {
    console.error('Bonus lookup failed:', e)
    return
  }
  if (!detail) return
  cart.push({
    ...lineHead(bonus, detail, price),
    qty: q,
    subtotal: price * q,
    is_promo_item: true,
    bonus_key: key,
    promo_type: 'bonus',
    promo_value: null,
    promo_name: promo.nama,
    manual_price: false,
  })
}

// Runs the engine so that two runs never overlap: a change during a run asks
// for one more run after it, which sees the cart as it then is. `run()`
// resolves once the cart has settled.
export function createPromoRunner({ cart, promos, lookupBonus, onSettled = () => {} }) {
  let running = null
  let again = false

  async function loop() {
    do {
      again = false
      await applyPromos(cart(), promos(), lookupBonus)
    } while (again)
    running = null
    onSettled()
  }

  function run() {
    if (running) {
      again = true
      return running
    }
    running = loop()
    return running
  }

  return { run, busy: () => running !== null }
}

// ---- The strip and the detail dialog ---------------------------------------------

const PILL_COLORS = ['warning', 'success', 'info', 'error', 'purple']

export const pillColor = index => PILL_COLORS[index % PILL_COLORS.length]

export function promoKind(promo) {
  const rules = Array.isArray(promo?.rules) ? promo.rules : []
  if (rules.some(r => r.tipe_diskon === 'persen')) return 'persen'
  if (rules.some(r => r.tipe_diskon === 'nominal')) return 'nominal'
  return 'bonus'
}

const KIND_ICONS = { persen: '🏷️', nominal: '💰', bonus: '🎁' }

export const promoIcon = promo => KIND_ICONS[promoKind(promo)]

// The product names of a promotion's rules, as the pill shows them.
export function promoProducts(promo) {
  const names = (Array.isArray(promo?.rules) ? promo.rules : []).map(r => r.nama_produk).filter(n => n)
  if (names.length === 0) return ''
  if (names.length === 1) return names[0]
  if (names.length === 2) return `${names[0]} & ${names[1]}`
  return `${names[0]} +${names.length - 1} lainnya`
}

// The value badge, from the first rule only; '' for none.
export function promoBadge(promo) {
  const rule = Array.isArray(promo?.rules) ? promo.rules[0] : undefined
  if (!rule) return ''
  const v = num(rule.diskon_value)
  if (rule.tipe_diskon === 'persen' && v !== 0) return `${v}% OFF`
  if (rule.tipe_diskon === 'nominal' && v !== 0) return `-Rp${formatKompak(v)}`
  if (rule.tipe_diskon === 'none' && Array.isArray(rule.bonuses) && rule.bonuses.length > 0) return 'BONUS'
  return ''
}

// Which strip arrows show: an end hides more than 2 pixels of content.
export function stripArrows({ scrollLeft, scrollWidth, clientWidth }) {
  return { left: scrollLeft > 2, right: scrollWidth - clientWidth - scrollLeft > 2 }
}

export const STRIP_STEP_PX = 220

const VALID_UNTIL = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' })

// "Berlaku s/d" date of a stored end ("2025-03-31" or a full time), '' when unset.
export function berlakuText(value) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(value ?? ''))
  if (!m) return ''
  return VALID_UNTIL.format(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])))
}

export const produkText = (nama, id, namaSatuan) => `${nama ? nama : `Produk #${id}`}${namaSatuan ? ` / ${namaSatuan}` : ''}`
