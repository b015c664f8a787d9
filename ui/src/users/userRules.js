// The field rules of the user screens. Each returns true or its message, as
// the form fields expect; the native commands still decide every rule.

import { asText as text, required } from '@/utils/rules'

export { required }

const USERNAME = /^[A-Za-z0-9._-]{3,30}$/
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/

// The sign-in screen's required rule, worded as the form library words it.
export function requiredSignIn(value) {
  if (value === null || value === undefined || value === false) return 'This field is required'
  if (Array.isArray(value) && value.length === 0) return 'This field is required'
  return String(value).trim() !== '' || 'This field is required'
}

// White space counts: the native rule refuses a password of spaces with its own message.
export const requiredAsTyped = value => text(value) !== '' || 'Wajib diisi'

export const username = value =>
  USERNAME.test(text(value).trim()) || '3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)'

export function optionalUsername(value) {
  const t = text(value).trim()
  return t === '' || USERNAME.test(t) || '3–30 karakter: huruf, angka, titik, garis bawah, atau strip'
}

export function optionalEmail(value) {
  const t = text(value).trim()
  return t === '' || EMAIL.test(t) || 'Format email tidak valid'
}

export const minLength8 = value => text(value).length >= 8 || 'Minimal 8 karakter'

export const matches = other => value => text(value) === text(other()) || 'Konfirmasi password tidak sama'

// A trimmed text, or null when nothing is left.
export function trimmedOrNull(value) {
  const t = text(value).trim()
  return t === '' ? null : t
}

// Where sign-in goes: the asked-for path when it is one, else the start.
export function signInTarget(to) {
  return typeof to === 'string' && to.startsWith('/') ? to : '/'
}

// The argument of the first-run setup from the wizard's two forms.
export function setupData(shop, admin) {
  return {
    nama_toko: text(shop.nama_toko).trim(),
    alamat: trimmedOrNull(shop.alamat),
    telepon: trimmedOrNull(shop.telepon),
    admin_nama: text(admin.nama).trim(),
    admin_username: text(admin.username).trim(),
    admin_email: trimmedOrNull(admin.email),
    admin_password: admin.password,
  }
}

// The wizard's progress bar: empty, half, full.
export const stepProgress = step => ((step - 1) / 2) * 100

// The user dialog's arguments, or the page's own refusal when the account
// would have neither a user name nor an e-mail.
export function userFormData(form, adding) {
  const data = {
    name: text(form.name).trim(),
    username: trimmedOrNull(form.username),
    email: trimmedOrNull(form.email),
    level: form.level,
  }
  if (data.username === null && data.email === null) return { error: 'Isi username atau email' }
  if (adding) data.password = form.password
  return { data }
}

// "2026-01-05T08:30:12" shows as "2026-01-05 08:30".
export function lastLoginText(value) {
  if (!value) return '—'
  return String(value).replace('T', ' ').slice(0, 16)
}

export function profileTitle(user) {
  return user?.name || user?.username || 'User'
}
