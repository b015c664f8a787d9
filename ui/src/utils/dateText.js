// Dates as a person types them: day, month and year in the page's order
// ("16/12/2026"; "-" or "." between them as well), or as the program keeps
// them ("2026-12-16"). Every date field reads the keys the same way and hands
// the screen the kept form, so an empty field is an empty date in every
// engine and a text that is no date is refused, never read as another day.

export const DATE_INVALID = 'Tanggal tidak valid'
export const DATE_REQUIRED = 'Wajib diisi'
export const DATE_PLACEHOLDER = 'hh/bb/tttt'

const pad = n => String(n).padStart(2, '0')
const iso = (y, m, d) => `${String(y).padStart(4, '0')}-${pad(m)}-${pad(d)}`

// Whether y-m-d is a day of the calendar.
function realDay(y, m, d) {
  const day = new Date(Date.UTC(y, m - 1, d))
  return y >= 1900 && y <= 9999 && day.getUTCFullYear() === y && day.getUTCMonth() === m - 1 && day.getUTCDate() === d
}

// What a typed text holds: { value, error }; `value` is "YYYY-MM-DD", or
// null for an empty field or a text that is no date.
export function readDate(text) {
  const t = String(text ?? '').trim()
  if (t === '') return { value: null, error: null }
  const kept = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t)
  const typed = /^(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{4})$/.exec(t)
  const [y, m, d] = kept ? [kept[1], kept[2], kept[3]].map(Number) : typed ? [typed[3], typed[2], typed[1]].map(Number) : []
  if (y === undefined || !realDay(y, m, d)) return { value: null, error: DATE_INVALID }
  return { value: iso(y, m, d), error: null }
}

// A kept date as the field shows it ("16/12/2026"); empty for none.
export function showDate(value) {
  const kept = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(value ?? ''))
  return kept ? `${kept[3]}/${kept[2]}/${kept[1]}` : ''
}

// A day of the calendar picker (a Date at local midnight) as kept.
export const keptDate = date => iso(date.getFullYear(), date.getMonth() + 1, date.getDate())

// A kept date as the calendar picker takes it, or null.
export function pickerDate(value) {
  const kept = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(value ?? ''))
  return kept ? new Date(Number(kept[1]), Number(kept[2]) - 1, Number(kept[3])) : null
}
