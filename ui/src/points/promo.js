// The promotion screen's page logic: the status of a promotion at a given
// moment, the texts of its cards, and the form (its entries, the type switch,
// the page's own checks and the record that the save receives).
import { formatAngka } from '@/utils/format'

// The list loads this long after the last keystroke in its search field.
export const PROMO_SEARCH_DELAY_MS = 350

export const TIPE_BUY_GET = 'buy_get'
export const TIPE_DISKON = 'diskon'

const pad = n => String(n).padStart(2, '0')

// Local time as the promotions store it: "YYYY-MM-DD HH:MM:SS".
export function localStamp(date) {
  return (
    `${String(date.getFullYear()).padStart(4, '0')}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`
  )
}

// Scheduled, expired or in force at `now`, compared as texts; a bare-date end
// lasts to the end of its day.
export function promoStatus(row, now = new Date()) {
  if (!Number(row.is_active)) return { text: 'Nonaktif', color: 'secondary' }
  const stamp = localStamp(now)
  const end = row.end_at && row.end_at.length <= 10 ? `${row.end_at} 23:59:59` : row.end_at
  if (row.start_at && row.start_at > stamp) return { text: 'Terjadwal', color: 'info' }
  if (end && end < stamp) return { text: 'Kedaluwarsa', color: 'warning' }
  return { text: 'Berlaku', color: 'success' }
}

export const tipeLabel = tipe => (tipe === TIPE_BUY_GET ? 'Buy Get' : 'Diskon')

// The formats of the cards and the detail, each built once: building one
// costs far more than formatting a date with it, and a list shows many.
const SHORT_DATE_OPTIONS = { day: '2-digit', month: 'short', year: 'numeric' }
const SHORT_DATE = new Intl.DateTimeFormat('id-ID', SHORT_DATE_OPTIONS)
const DATE_TIME = new Intl.DateTimeFormat('id-ID', { ...SHORT_DATE_OPTIONS, hour: '2-digit', minute: '2-digit' })

// The stored text as the browser reads it, in the Indonesian locale; "—"
// when missing or not a date.
function formatWith(value, format) {
  if (!value) return '—'
  const text = String(value)
  // A bare date would be read as UTC midnight; the stored texts are local.
  const date = new Date(text.length <= 10 ? `${text}T00:00:00` : text.replace(' ', 'T'))
  if (Number.isNaN(date.getTime())) return '—'
  return format.format(date)
}
export const shortDate = value => formatWith(value, SHORT_DATE)
export const dateTime = value => formatWith(value, DATE_TIME)

// The card's period line, or null when the promotion has neither start nor end.
export function periodLine(row) {
  if (!row.start_at && !row.end_at) return null
  return `${shortDate(row.start_at)} → ${shortDate(row.end_at)}`
}

export function ruleTypeLine(tipeDiskon) {
  if (tipeDiskon === 'none') return 'Buy Get (Bonus)'
  if (tipeDiskon === 'persen') return 'Diskon Persentase'
  return 'Diskon Nominal'
}

// The badge of a discount rule, or null for a buy-get rule.
export function discountBadge(rule) {
  if (rule.tipe_diskon === 'persen') return `${rule.diskon_value ?? 0}%`
  if (rule.tipe_diskon === 'nominal') return `Rp ${formatAngka(rule.diskon_value)}`
  return null
}

export function bonusPriceText(bonus) {
  return Number(bonus.harga_tebus) > 0 ? ` · Tebus Rp ${formatAngka(bonus.harga_tebus)}` : '· GRATIS'
}

export function deleteText(row) {
  return (
    `Promo "${row.nama}" (${row.kode}) beserta semua aturan dan bonusnya akan dihapus permanen. ` +
    'Riwayat transaksi tidak terpengaruh.'
  )
}

// A unit entry of a choice: its name, with the conversion when above 1.
export function unitTitle(unit) {
  return Number(unit.konversi) > 1 ? `${unit.nama_satuan} (×${unit.konversi})` : unit.nama_satuan
}

// ---- The form -------------------------------------------------------------

// Keys for list rendering, one counter per dialog.
export function createKeys() {
  let n = 0
  return () => ++n
}

export const newBonus = key => ({
  key: key(),
  id: null,
  product: null,
  id_satuan: null,
  bonus_qty: 1,
  free: true,
  harga_tebus: 0,
  is_multiple: true,
})

export const newRule = (tipe, key) => ({
  key: key(),
  id: null,
  product: null,
  id_satuan: null,
  beli_qty: 1,
  tipe_diskon: tipe === TIPE_DISKON ? 'persen' : 'none',
  diskon_value: null,
  bonuses: tipe === TIPE_BUY_GET ? [newBonus(key)] : [],
})

export const emptyPromoForm = key => ({
  id: null,
  kode: '',
  nama: '',
  tipe: TIPE_BUY_GET,
  prioritas: 1,
  start_at: '',
  end_at: '',
  is_active: true,
  rules: [newRule(TIPE_BUY_GET, key)],
})

// A new type starts every rule afresh for it.
export function resetRulesForType(form, key) {
  for (const rule of form.rules) {
    rule.tipe_diskon = form.tipe === TIPE_DISKON ? 'persen' : 'none'
    rule.diskon_value = null
    rule.bonuses = form.tipe === TIPE_BUY_GET ? [newBonus(key)] : []
  }
}

// A product chosen in a picker; the unit stays when the product has it.
export function chooseProduct(entry, product) {
  entry.product = product
  const units = product?.units ?? []
  if (!units.some(u => u.id_satuan === entry.id_satuan)) entry.id_satuan = units[0]?.id_satuan ?? null
}

// The distinct products of a stored promotion, in order of first appearance.
export function detailProductIds(detail) {
  const ids = []
  for (const rule of detail.rules ?? []) {
    for (const id of [rule.id_produk, ...(rule.bonuses ?? []).map(b => b.id_produk)]) {
      if (!ids.includes(id)) ids.push(id)
    }
  }
  return ids
}

const editStamp = value => (value ? String(value).replace(' ', 'T').slice(0, 16) : '')

function productRecord(id, nama, unitsById) {
  const units = (unitsById.get(id) ?? []).map(u => ({
    id_satuan: u.id_satuan,
    nama_satuan: u.nama_satuan,
    konversi: u.konversi,
    harga_jual: u.harga_jual,
  }))
  return { id_produk: id, kode_produk: '', nama_produk: nama || `Produk #${id}`, units }
}

// The form of a stored promotion; unitsById maps a product id to its units.
// A promotion stored without rules (as a file without its rule table brings
// it) may be saved so.
export function formFromDetail(detail, unitsById, key) {
  return {
    id: detail.id,
    storedWithoutRules: !(detail.rules ?? []).length,
    kode: detail.kode ?? '',
    nama: detail.nama ?? '',
    tipe: detail.tipe,
    prioritas: detail.prioritas,
    start_at: editStamp(detail.start_at),
    end_at: editStamp(detail.end_at),
    is_active: Number(detail.is_active) !== 0,
    rules: (detail.rules ?? []).map(r => ({
      key: key(),
      id: r.id,
      product: productRecord(r.id_produk, r.nama_produk, unitsById),
      id_satuan: r.id_satuan,
      beli_qty: r.beli_qty,
      tipe_diskon: r.tipe_diskon,
      diskon_value: r.diskon_value,
      bonuses: (r.bonuses ?? []).map(b => ({
        key: key(),
        id: b.id,
        product: productRecord(b.id_produk, b.nama_produk, unitsById),
        id_satuan: b.id_satuan,
        bonus_qty: b.bonus_qty,
        free: !(Number(b.harga_tebus) > 0),
        harga_tebus: b.harga_tebus ?? 0,
        is_multiple: Number(b.is_multiple) !== 0,
      })),
    })),
  }
}

// The page's own refusal of the form, in order, or null.
export function promoFormProblem(form, userId) {
  if (!userId) return 'Sesi login tidak ditemukan — silakan login ulang'
  if (!String(form.nama ?? '').trim()) return 'Nama promo wajib diisi'
  if (!form.rules.length && !form.storedWithoutRules) return 'Tambahkan minimal 1 aturan promo'
  for (const [i, rule] of form.rules.entries()) {
    if (!rule.product || rule.id_satuan === null || rule.id_satuan === undefined) {
      return `Aturan #${i + 1}: pilih produk dan satuan`
    }
    for (const [n, bonus] of (rule.bonuses ?? []).entries()) {
      if (!bonus.product || bonus.id_satuan === null || bonus.id_satuan === undefined) {
        return `Aturan #${i + 1}, bonus #${n + 1}: pilih produk dan satuan`
      }
    }
  }
  return null
}

// A number field's value as a number; fallback when it holds none.
function numberOf(value, fallback) {
  if (value === '' || value === null || value === undefined) return fallback
  const n = Number(value)
  return Number.isNaN(n) ? fallback : n
}

const orNull = text => (text ? text : null)

// The record the save receives.
export function promoData(form) {
  const buyGet = form.tipe === TIPE_BUY_GET
  const kode = String(form.kode ?? '').trim()
  return {
    id: form.id ?? null,
    kode: kode || null,
    nama: form.nama,
    tipe: form.tipe,
    prioritas: numberOf(form.prioritas, 0) || 1,
    start_at: orNull(form.start_at),
    end_at: orNull(form.end_at),
    is_active: Boolean(form.is_active),
    rules: form.rules.map(rule => ({
      id: rule.id ?? null,
      id_produk: rule.product.id_produk,
      id_satuan: rule.id_satuan,
      beli_qty: numberOf(rule.beli_qty, 0),
      tipe_diskon: buyGet ? 'none' : rule.tipe_diskon,
      diskon_value: buyGet ? null : numberOf(rule.diskon_value, 0),
      bonuses: buyGet
        ? rule.bonuses.map(bonus => ({
            id: bonus.id ?? null,
            id_produk: bonus.product.id_produk,
            id_satuan: bonus.id_satuan,
            bonus_qty: numberOf(bonus.bonus_qty, 0),
            harga_tebus: bonus.free ? null : numberOf(bonus.harga_tebus, 0),
            is_multiple: Boolean(bonus.is_multiple),
          }))
        : [],
    })),
  }
}
