// What the report screens share of dates and figures: the local calendar date,
// the comparison with an earlier period, and the number formats.
export { formatAngka, formatRupiah } from '@/utils/format'

const pad2 = n => String(n).padStart(2, '0')

// The local calendar date of `date` as "YYYY-MM-DD".
export function tanggalIso(date) {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`
}

const PERSEN = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 1 })

// x in the Indonesian form with at most one fraction digit, followed by "%".
export function formatPersen(x) {
  const n = Number(x)
  return `${PERSEN.format(Number.isFinite(n) && x !== null && x !== undefined ? n : 0)}%`
}

// How value compares with the previous period's; nothing without one.
export function bandingPeriode(value, previous) {
  if (previous === null || previous === undefined) return undefined
  const selisih = value - previous
  let persen
  if (previous === 0) persen = value === 0 ? 0 : 100
  else persen = (selisih / Math.abs(previous)) * 100
  return { selisih, persen, naik: selisih >= 0 }
}
