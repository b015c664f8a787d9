// The customer display page's logic: its state, the handlers of the cashier
// screen's "cd:" events and their timers, and the texts of both screens. The
// component only lays them out.
import { reactive } from 'vue'
import { formatAngka, formatTanggal } from '@/utils/format'
import { promoKind } from './promoEngine'
import { initials } from './usePoint'

export const STORE_NAME_KEY = 'cd_store_name'
export const CASHIER_NAME_KEY = 'cd_cashier_name'
export const DEFAULT_STORE_NAME = 'TOKO SAYA'
export const DEFAULT_CASHIER_NAME = 'Kasir'

export const CLOCK_MS = 1000
export const IDLE_MS = 30000
export const SUCCESS_MS = 5000
export const FLASH_MS = 600

// The events of the exchange the display listens for, and its answer.
export const DISPLAY_EVENTS = Object.freeze([
  'cd:heartbeat',
  'cd:cart_update',
  'cd:payment_open',
  'cd:payment_update',
  'cd:transaction_success',
  'cd:promo_update',
  'cd:ping',
])
export const READY_EVENT = 'cd:ready'

export const CONNECTED_TIP = 'Terhubung ke kasir'
export const WAITING_TIP = 'Menunggu koneksi kasir...'
export const EMPTY_CART_TEXT = ' Menunggu produk ditambahkan... '

function readKey(storage, key) {
  try {
    return storage?.getItem(key) || ''
  } catch {
    return ''
  }
}

// The names both screens show, as the cashier screen last stored them.
export function readNames(storage) {
  return {
    storeName: readKey(storage, STORE_NAME_KEY) || DEFAULT_STORE_NAME,
    cashierName: readKey(storage, CASHIER_NAME_KEY) || DEFAULT_CASHIER_NAME,
  }
}

export const documentTitle = storeName => `Customer Display — ${storeName}`

export function resetState() {
  return { state: 'idle', total: 0, totalDiskon: 0, bayar: 0, member: null, items: [] }
}

const num = v => {
  const n = Number(v)
  return v === null || v === undefined || !Number.isFinite(n) ? 0 : n
}

// The display's state and its event handlers. `timers` gives setTimeout and
// clearTimeout (tests give fakes); `emit` sends the display's answer;
// `loadPromos` reads the promotions in force.
export function createCustomerDisplay({ emit, loadPromos, warn = () => {}, timers = globalThis }) {
  const view = reactive({
    ...resetState(),
    idleScreen: true,
    connected: false,
    flash: false,
    promos: [],
  })
  let idleTimer = null
  let flashTimer = null
  const successTimers = new Set()

  function toWelcome() {
    Object.assign(view, resetState())
    view.idleScreen = true
  }

  function restartIdle() {
    timers.clearTimeout(idleTimer)
    idleTimer = timers.setTimeout(() => {
      idleTimer = null
      toWelcome()
    }, IDLE_MS)
  }

  function flashTotal() {
    timers.clearTimeout(flashTimer)
    view.flash = true
    flashTimer = timers.setTimeout(() => {
      flashTimer = null
      view.flash = false
    }, FLASH_MS)
  }

  async function refreshPromos() {
    try {
      const promos = await loadPromos()
      view.promos = Array.isArray(promos) ? promos : []
    } catch (e) {
      // The list it had stays.
      warn('Gagal load promo:', e)
    }
  }

  const handlers = {
    'cd:heartbeat'() {
      view.connected = true
      restartIdle()
    },
    'cd:cart_update'(payload) {
      view.connected = true
      const p = payload ?? {}
      const hasItems = Array.isArray(p.items) && p.items.length > 0
      // The emptied cart after a sale leaves the thank-you standing.
      if (view.state === 'success' && !hasItems) return
      const before = view.total
      view.state = hasItems ? 'shopping' : 'idle'
      view.total = num(p.total)
      view.totalDiskon = num(p.totalDiskon)
      view.bayar = 0
      view.member = p.member ?? null
      view.items = Array.isArray(p.items) ? p.items : []
      // Without `items` the sale screen stays, with its empty-cart text.
      if (Array.isArray(p.items) && p.items.length === 0) view.idleScreen = true
      else view.idleScreen = false
      if (view.total !== before) flashTotal()
      restartIdle()
    },
    'cd:payment_open'(payload) {
      const p = payload ?? {}
      view.state = 'payment'
      view.bayar = num(p.bayar) || num(p.total) || 0
      view.idleScreen = false
      restartIdle()
    },
    'cd:payment_update'(payload) {
      view.bayar = num(payload?.bayar)
      restartIdle()
    },
    'cd:transaction_success'(payload) {
      view.state = 'success'
      view.bayar = num(payload?.bayar)
      restartIdle()
      // Never cancelled: a sale that follows within five seconds is shown
      // until then, and again with its next change.
      const t = timers.setTimeout(() => {
        successTimers.delete(t)
        toWelcome()
      }, SUCCESS_MS)
      successTimers.add(t)
    },
    'cd:promo_update'() {
      return refreshPromos()
    },
    'cd:ping'() {
      sendReady()
    },
  }

  function sendReady() {
    Promise.resolve()
      .then(() => emit(READY_EVENT, {}))
      .catch(() => {})
  }

  function handle(event, payload) {
    return handlers[event]?.(payload)
  }

  // What the page leaves behind when it goes.
  function dispose() {
    timers.clearTimeout(idleTimer)
    timers.clearTimeout(flashTimer)
    successTimers.forEach(t => timers.clearTimeout(t))
    successTimers.clear()
  }

  return { view, handle, refreshPromos, sendReady, dispose }
}

// ---- Texts of the two screens -------------------------------------------------

const TIME = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false })
const DATE = new Intl.DateTimeFormat('id-ID', { weekday: 'long', day: '2-digit', month: 'long', year: 'numeric' })

export function clockTexts(now) {
  return { time: TIME.format(now), date: DATE.format(now) }
}

export const rupiah = value => `Rp ${formatAngka(value)}`

export const kembalian = (bayar, total) => Math.max(0, num(bayar) - num(total))

export const memberInitials = member => (member ? initials(member.nama) : '👤')

export const isBonus = item => Boolean(item?.is_promo_item)

const handPriced = item => Boolean(item?.manual_price)

// A line repriced by a promotion (not by hand), or a bonus line, is styled apart.
export const isPromoLine = item => Boolean(item?.promo_type) && !handPriced(item)

// The tag beside a line's unit; the page sets it a space apart ("PCS -10%").
export function lineTag(item) {
  if (isBonus(item)) return 'BONUS'
  if (item?.promo_type === 'diskon_persen') return `-${item.promo_value}%`
  if (item?.promo_type === 'diskon_nominal') return `-Rp${formatAngka(item.promo_value)}`
  return ''
}

export function showsOriginalPrice(item) {
  const original = item?.original_price
  return original !== null && original !== undefined && num(original) !== num(item.harga_jual) && !handPriced(item)
}

export const lineKey = item => `${item?.id_produk}-${item?.id_satuan}`

export const itemCount = items => (Array.isArray(items) ? items.filter(i => !isBonus(i)).length : 0)

export const activePromoNames = promos => (Array.isArray(promos) ? promos.slice(0, 3).map(p => p.nama) : [])

const CARD_COLORS = ['blue', 'purple', 'green', 'orange', 'pink']
export const cardColor = index => CARD_COLORS[index % CARD_COLORS.length]

const CARD_BADGES = { persen: '🏷️ DISKON', nominal: '💰 HEMAT', bonus: '🎁 BONUS' }
export const cardBadge = promo => CARD_BADGES[promoKind(promo)]

const rulesOf = promo => (Array.isArray(promo?.rules) ? promo.rules : [])
const bonusesOf = rule => (Array.isArray(rule?.bonuses) ? rule.bonuses : [])

// The value line of a card, from its first rule; '' for none.
export function cardValue(promo) {
  const rule = rulesOf(promo)[0]
  if (!rule) return ''
  const v = num(rule.diskon_value)
  if (rule.tipe_diskon === 'persen' && v !== 0) return `${v}% OFF`
  if (rule.tipe_diskon === 'nominal' && v !== 0) return `Rp ${formatAngka(v)}`
  if (rule.tipe_diskon === 'none' && bonusesOf(rule).length > 0) return 'GRATIS BONUS!'
  return ''
}

// The product rows of a card: its first two rules.
export function cardProducts(promo) {
  return rulesOf(promo)
    .slice(0, 2)
    .map(rule => {
      let badge = ''
      if (rule.tipe_diskon === 'persen') badge = ` -${rule.diskon_value}% `
      else if (rule.tipe_diskon === 'none' && bonusesOf(rule).length > 0) {
        const first = bonusesOf(rule)[0]
        badge = ` +${first.bonus_qty}x ${first.nama_produk || 'bonus'}`
      }
      return {
        name: rule.nama_produk || `Produk #${rule.id_produk}`,
        unit: rule.nama_satuan ? `/ ${rule.nama_satuan}` : '',
        badge,
      }
    })
}

export function cardMore(promo) {
  const n = rulesOf(promo).length - 2
  return n > 0 ? ` +${n} produk lainnya ` : ''
}

export const cardUntil = promo => (promo?.berlaku_hingga ? ` ⏰ s/d ${formatTanggal(promo.berlaku_hingga)}` : '')

const NBSP = '\u00a0'

function ticker(phrases, separator) {
  const once = phrases.map(p => `${p} ${separator} `).join('')
  return once.repeat(3)
}

export const welcomeTicker = storeName =>
  ticker(
    [` ✨ Terima kasih telah berbelanja di ${storeName}`, 'Belanja mudah, harga terbaik', 'Member dapatkan keuntungan lebih!'],
    `${NBSP}${NBSP}·${NBSP}${NBSP}`,
  )

export const saleTicker = () =>
  ticker(
    [
      ' 🌟 Terima kasih telah berbelanja',
      'Simpan struk untuk penukaran',
      'Promo menarik menanti Anda setiap hari',
      'Member setia mendapat poin reward',
    ],
    `${NBSP}·${NBSP}`,
  )
