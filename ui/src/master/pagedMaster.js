// What the supplier and member pages show of a row and send of a form: the
// initials and colour of a name, the delete question and the "data" record
// of the create and update commands.

import { asText as text } from '@/utils/rules'

const NAME_COLORS = ['primary', 'success', 'info', 'warning', 'error', 'secondary']

// The first letters of the first two words, in capitals; "?" for no name.
export function initials(name) {
  const words = text(name).split(' ').filter(Boolean).slice(0, 2)
  if (words.length === 0) return '?'
  return words.map(w => Array.from(w)[0]).join('').toUpperCase()
}

// A colour picked by the name's first character, so a name keeps its colour.
export function nameColor(name) {
  const t = text(name)
  if (t === '') return 'secondary'
  return NAME_COLORS[t.charCodeAt(0) % NAME_COLORS.length]
}

// An optional text of a form: null when nothing but spaces was typed.
export const textOrNull = value => (text(value).trim() === '' ? null : value)

export const supplierData = values => ({
  nama: text(values.nama),
  telepon: textOrNull(values.telepon),
  alamat: textOrNull(values.alamat),
})

export const memberData = values => ({
  nama: text(values.nama),
  kode_member: textOrNull(values.kode_member),
  telepon: textOrNull(values.telepon),
  alamat: textOrNull(values.alamat),
})

export const supplierDeleteText = row => `Supplier "${text(row?.nama)}" akan dihapus permanen.`

export const memberDeleteText = row =>
  `Member "${text(row?.nama)}" (${row?.kode_member ?? '-'}) akan dihapus permanen.`

// The form's starting values for a row: its values, empty text for null ones.
export function formValues(row, keys) {
  return Object.fromEntries(keys.map(k => [k, text(row?.[k])]))
}

// The number of a row in the whole list, from 1.
export const rowNumber = (page, pageSize, index) => (page - 1) * pageSize + index + 1
