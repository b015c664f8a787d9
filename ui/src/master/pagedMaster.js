// What the supplier and member pages show of a row and send of a form: the
// initials and colour of a name, the registration date, the delete question
// and the "data" record of the create and update commands.

const NAME_COLORS = ['primary', 'success', 'info', 'warning', 'error', 'secondary']

const text = value => (value === null || value === undefined ? '' : String(value))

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

const dateFormat = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' })

// A stored local time ("2026-12-05 14:03:00") as "05 Des 2026"; "—" when
// missing. A text that is no date is shown as it is.
export function formatTerdaftar(value) {
  const t = text(value).trim()
  if (t === '') return '—'
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(t)
  if (!m) return t
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  if (Number.isNaN(date.getTime()) || date.getMonth() !== Number(m[2]) - 1) return t
  return dateFormat.format(date)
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
