// Who may open what: the two user levels, their permission rules, the
// stored session record and the permission subject of each route.
import { createMongoAbility } from '@casl/ability'

export const LEVEL_ADMIN = 1
export const LEVEL_KASIR = 2

export const SESSION_KEY = 'userData'
// Never written: rules always come from the level. Cleared at start and sign-out.
export const ABILITIES_KEY = 'userAbilities'

export const GUEST_RULES = Object.freeze([{ action: 'read', subject: 'Auth' }])

const KASIR_RULES = Object.freeze(
  ['Auth', 'Kasir', 'CekHarga', 'TukarHadiah', 'RiwayatPenjualan'].map(subject => ({ action: 'read', subject })),
)

const ADMIN_RULES = Object.freeze([{ action: 'manage', subject: 'all' }])

// The level of a user record as a number; 0 when it is none.
export function levelOf(user) {
  const level = Number(user?.level)
  return Number.isFinite(level) ? level : 0
}

export function rulesForLevel(level) {
  const n = Number(level)
  if (n === LEVEL_ADMIN) return [...ADMIN_RULES]
  if (n === LEVEL_KASIR) return [...KASIR_RULES]
  return [...GUEST_RULES]
}

// The stored session record, or null when nobody is signed in. A record of a
// level other than Admin or Kasir counts as signed out too: it would only hold
// the guest rules, and "/" and the sign-in screen would send it to each other.
export function readStoredUser(storage) {
  let text
  try {
    text = storage?.getItem(SESSION_KEY)
  } catch {
    return null
  }
  if (text == null) return null
  let parsed
  try {
    parsed = JSON.parse(text)
  } catch {
    return null
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null
  if (parsed.id === null || parsed.id === undefined || !Number.isFinite(Number(parsed.id))) return null
  const level = levelOf(parsed)
  if (level !== LEVEL_ADMIN && level !== LEVEL_KASIR) return null
  return parsed
}

export function createAppAbility(rules = GUEST_RULES) {
  return createMongoAbility([...rules])
}

// Route-name keys and their subjects; the first key that equals the route
// name, or is a prefix of it followed by "-", decides.
export const ROUTE_SUBJECTS = Object.freeze([
  ['dashboards', 'Dashboard'],
  ['master-user', 'User'],
  ['master', 'Master'],
  ['pembelian', 'Pembelian'],
  ['penjualan-kasir', 'Kasir'],
  ['penjualan-cek-harga', 'CekHarga'],
  ['penjualan-edit', 'EditTransaksi'],
  ['penjualan-retur', 'Retur'],
  ['penjualan', 'RiwayatPenjualan'],
  ['point-tukar-hadiah', 'TukarHadiah'],
  ['point-riwayat', 'RiwayatPoint'],
  ['point', 'PointSetting'],
  ['laporan', 'Laporan'],
  ['keuangan', 'Keuangan'],
  ['stok', 'Stok'],
  ['settings', 'Pengaturan'],
])

// The permission pair { action, subject } of a resolved route.
export function routeSubject(route) {
  const meta = route?.meta || {}
  if (meta.subject) return { action: meta.action || 'read', subject: meta.subject }
  const name = typeof route?.name === 'string' ? route.name : ''
  for (const [key, subject] of ROUTE_SUBJECTS) {
    if (name === key || name.startsWith(`${key}-`)) return { action: 'read', subject }
  }
  return { action: 'manage', subject: 'Unmapped' }
}

export function canOpen(ability, route) {
  const { action, subject } = routeSubject(route)
  return ability.can(action, subject)
}
