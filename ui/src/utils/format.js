// Whole numbers in the Indonesian format: "." between groups of three.

// Anything that does not convert to a number counts as 0; halves round upward.
export function formatAngka(value) {
  let n = Number(value)
  if (value === null || value === undefined || !Number.isFinite(n)) n = 0
  n = Math.round(n)
  if (n === 0) return '0' // also for -0 of a small negative value
  const digits = Math.abs(n).toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 0 })
  const grouped = digits.replace(/\B(?=(\d{3})+(?!\d))/g, '.')
  return n < 0 ? `-${grouped}` : grouped
}

export function formatRupiah(value) {
  return `Rp ${formatAngka(value)}`
}

const PERSEN = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 1 })

// x in the Indonesian form with at most one fraction digit, followed by "%";
// anything that is not a number counts as 0.
export function formatPersen(x) {
  const n = Number(x)
  return `${PERSEN.format(Number.isFinite(n) && x !== null && x !== undefined ? n : 0)}%`
}

const DATE_FORMAT = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short', year: 'numeric' })

// A stored local date or date-time ("2026-03-05 08:15:00") as "05 Mar 2026";
// "—" when missing or not a date.
export function formatTanggal(value) {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(String(value ?? ''))
  if (!m) return '—'
  const date = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  if (date.getMonth() !== Number(m[2]) - 1) return '—'
  return DATE_FORMAT.format(date)
}

// A short amount for tight places: "1.5jt" from a million, "250rb" from a
// thousand, the Indonesian format below that.
export function formatKompak(value) {
  let n = Number(value)
  if (value === null || value === undefined || !Number.isFinite(n)) n = 0
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}jt`
  if (n >= 1_000) return `${(n / 1_000).toFixed(0)}rb`
  return formatAngka(n)
}
