// Figures as a person types them: the page writes "." between groups of three
// and "," before a fraction ("Rp 5.000", "2,5%"), and every figure field reads
// the keys the same way, so "5.000" is five thousand in every field alike.

// The largest whole number the page holds exactly; a figure past it is refused,
// never rounded.
export const FIGURE_MAX = Number.MAX_SAFE_INTEGER

export const FIGURE_INVALID = 'Angka tidak valid'
export const FIGURE_NOT_WHOLE = 'Harus angka bulat'
export const FIGURE_NOT_NEGATIVE = 'Tidak boleh negatif'
// The notice of a form that will not go on while a figure shows its refusal.
export const FIGURE_FIX = 'Perbaiki angka yang ditandai merah'

const GROUPED = /^\d{1,3}(\.\d{3})+$/
const PLAIN = /^\d+$/

// What may stand around a figure without being part of it: spaces anywhere
// (a pasted "5 000", a no-break space), "Rp" before it, and "%" after it in a
// percentage. Answers, for each character of `text`, whether it is the
// figure's own.
function figureChars(text, { percent = false } = {}) {
  const own = text.split('').map(c => !/\s/u.test(c))
  const at = own.flatMap((keep, i) => (keep ? [i] : []))
  if (at.length >= 2 && /^rp$/i.test(text[at[0]] + text[at[1]])) own[at[0]] = own[at[1]] = false
  const last = at.at(-1)
  if (percent && last !== undefined && own[last] && text[last] === '%') own[last] = false
  return own
}

// The figure's own characters of a typed text.
const bare = (text, options) => {
  const own = figureChars(text, options)
  return text.split('').filter((_, i) => own[i]).join('')
}

// What a typed text holds: { value, error }. `value` is a number, null for an
// empty field, NaN when the text is no figure; `error` is the field's message
// or null. `fraction` is how many digits may follow the comma (0: whole only);
// `negative` whether a leading "-" is taken; `percent` whether a trailing "%"
// is. A fraction of zeros ("5.000,00") and a trailing ",-" ("12.500,-", as
// price tags write a whole figure) add nothing and are taken in a whole
// field. Any other character refuses the text: none is read as nothing.
export function readFigure(text, { fraction = 0, negative = false, percent = false } = {}) {
  let t = bare(String(text ?? ''), { percent })
  if (t === '') return { value: null, error: null }
  const minus = t.startsWith('-')
  if (minus) t = t.slice(1)
  if (t.endsWith(',-')) t = t.slice(0, -2)
  const comma = t.indexOf(',')
  const whole = comma < 0 ? t : t.slice(0, comma)
  const part = comma < 0 ? '' : t.slice(comma + 1).replace(/0+$/, '')
  const bad = error => ({ value: Number.NaN, error })
  if (!(PLAIN.test(whole) || GROUPED.test(whole))) return bad(FIGURE_INVALID)
  if (comma >= 0 && !/^\d+$/.test(t.slice(comma + 1))) return bad(FIGURE_INVALID)
  if (part !== '') {
    if (fraction === 0) return bad(FIGURE_NOT_WHOLE)
    if (part.length > fraction) return bad(FIGURE_INVALID)
  }
  if (minus && !negative) return bad(FIGURE_NOT_NEGATIVE)
  const digits = whole.replaceAll('.', '')
  const n = Number(part !== '' ? `${digits}.${part}` : digits)
  if (!Number.isFinite(n) || n > FIGURE_MAX || (part === '' && !Number.isSafeInteger(n))) return bad(FIGURE_INVALID)
  return { value: minus && n !== 0 ? -n : n, error: null }
}

const group = digits => {
  const d = digits.replace(/^0+(?=\d)/, '')
  return d.replace(/\B(?=(\d{3})+(?!\d))/g, '.')
}

// A figure as the field shows it: grouped, with at most `fraction` digits
// after a comma; empty for a missing value. A text the screen holds is read
// as JavaScript writes numbers ("5000", "2.5").
export function formatFigure(value, { fraction = 0 } = {}) {
  if (value === null || value === undefined || value === '') return ''
  const n = typeof value === 'number' ? value : Number(String(value).trim())
  if (!Number.isFinite(n)) return ''
  const fixed = Math.abs(n).toFixed(fraction)
  const [whole, part = ''] = fixed.split('.')
  const tail = part.replace(/0+$/, '')
  return `${n < 0 ? '-' : ''}${group(whole)}${tail ? `,${tail}` : ''}`
}

// How many of the characters before `caret` count (digits, comma, minus).
const countedBefore = (text, caret) => text.slice(0, caret).replace(/[^\d,-]/g, '').length

// The caret after `count` counted characters of `text`.
function caretAfter(text, count) {
  if (count === 0) return 0
  let seen = 0
  for (let i = 0; i < text.length; i += 1) {
    if (/[\d,-]/.test(text[i])) seen += 1
    if (seen === count) return i + 1
  }
  return text.length
}

// The field's text after a keystroke: `raw` is the input's text, `caret`
// where the caret stands in it, `deleting` whether the keystroke removed
// text. Digits are grouped as they are typed; a "." the person types is kept
// while its group is still being written ("3." and "3.50" on the way to
// "3.500"), and a text that cannot become a figure is left as typed for the
// field to refuse. What stands around a figure ("Rp", spaces, a percentage's
// "%") is let go; any other character keeps the whole text as typed, for the
// field to refuse, so no letter is ever dropped from between digits.
// Answers { text, caret }.
export function typeFigure(raw, caret = String(raw ?? '').length, { deleting = false, percent = false } = {}) {
  const before = String(raw ?? '')
  const own = figureChars(before, { percent })
  const kept = before.split('').filter((_, i) => own[i]).join('')
  if (/[^\d.,-]/.test(kept)) return { text: before, caret }
  const keptCaret = own.slice(0, caret).filter(Boolean).length
  const minus = kept.startsWith('-') ? '-' : ''
  const body = kept.slice(minus.length)
  const comma = body.indexOf(',')
  const whole = comma < 0 ? body : body.slice(0, comma)
  const tail = comma < 0 ? '' : body.slice(comma)
  const groups = whole.split('.')
  const settled = groups.slice(1).every(g => g.length >= 3)
  if (!/^[\d.]*$/.test(whole) || /-/.test(body) || (!deleting && !settled)) return { text: kept, caret: keptCaret }
  const digits = whole.replaceAll('.', '')
  const text = `${minus}${digits === '' ? '' : group(digits)}${tail}`
  return { text, caret: caretAfter(text, countedBefore(kept, keptCaret)) }
}
