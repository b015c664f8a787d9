// The "YYYY-MM-DDTHH:MM" text of the promotion period fields, built from a
// date of the date field and a time typed beside it.

export const TIME_INVALID = 'Jam tidak valid'
export const TIME_PLACEHOLDER = 'jj:mm'

const pad = n => String(n).padStart(2, '0')

// The text's date ("YYYY-MM-DD") and time ("HH:MM").
export function splitDateTime(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}:\d{2}))?/.exec(String(text ?? ''))
  if (!m) return { date: '', time: '00:00' }
  return { date: `${m[1]}-${m[2]}-${m[3]}`, time: m[4] ?? '00:00' }
}

// A typed time: { value: "HH:MM" or null, error }; an empty time is the
// day's start, and "8.30" is read as the page writes times.
export function readTime(text) {
  const t = String(text ?? '').trim()
  if (t === '') return { value: '00:00', error: null }
  const m = /^(\d{1,2})[:.](\d{2})$/.exec(t)
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return { value: null, error: TIME_INVALID }
  return { value: `${pad(m[1])}:${m[2]}`, error: null }
}

// A date ("YYYY-MM-DD") and a time as the field's text; none without a date.
export function joinDateTime(date, time) {
  if (!date) return ''
  const t = /^\d{2}:\d{2}/.exec(String(time ?? ''))?.[0] ?? '00:00'
  return `${String(date).slice(0, 10)}T${t}`
}
