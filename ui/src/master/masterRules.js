// Field rules of the master-data forms. Each returns true or its message, as
// the form fields expect; the native commands still decide every rule.

import { asText as text, required } from '@/utils/rules'

export { required }

const MAX_URUTAN = 9999

// A position: empty, or whole digits up to 9999.
export function urutanRule(value) {
  const t = text(value)
  if (t === '') return true
  return (/^[0-9]+$/.test(t) && Number(t) <= MAX_URUTAN) || 'Isi angka 0–9999'
}

// The position as the commands take it: null when empty, else the number.
export const urutanValue = value => (text(value) === '' ? null : Number(value))

// A stored position as the form shows it: text, empty when there is none.
export const urutanText = value => (value === null || value === undefined ? '' : String(value))
