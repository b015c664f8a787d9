// The "YYYY-MM-DDTHH:MM" text of the promotion period fields, built from a
// calendar date and a time where the engine has no date-time input.

const pad = n => String(n).padStart(2, '0')

export function dateTimeInputSupported(doc = globalThis.document) {
  if (!doc) return false
  const input = doc.createElement('input')
  input.setAttribute('type', 'datetime-local')
  return input.type === 'datetime-local'
}

// The text's date ("YYYY-MM-DD", also as a Date for the calendar) and time ("HH:MM").
export function splitDateTime(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}:\d{2}))?/.exec(String(text ?? ''))
  if (!m) return { date: '', time: '00:00', dateValue: null }
  return {
    date: `${m[1]}-${m[2]}-${m[3]}`,
    time: m[4] ?? '00:00',
    dateValue: new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])),
  }
}

// A calendar's Date (or date text) and a time as the field's text.
export function joinDateTime(date, time) {
  if (!date) return ''
  const day =
    date instanceof Date ? `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` : String(date)
  const t = /^\d{2}:\d{2}/.exec(String(time ?? ''))?.[0] ?? '00:00'
  return `${day.slice(0, 10)}T${t}`
}
