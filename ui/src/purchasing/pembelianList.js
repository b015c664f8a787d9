// What the purchase list computes: its date ranges, the texts of its rows and
// footer, and the notice after a void.
import { formatRupiah } from '@/utils/format'
import { tanggalIso } from '@/reports/useLaporanFilter'

export const PAGE_SIZES = [50, 100, 250, 500]
export const DEFAULT_PAGE_SIZE = 100
export const SEARCH_DEBOUNCE_MS = 380

// The date chips, in their order; "custom" opens the two date fields.
export const DATE_PRESETS = [
  { key: 'hari-ini', label: 'Hari Ini' },
  { key: 'kemarin', label: 'Kemarin' },
  { key: '7-hari', label: '7 Hari' },
  { key: '30-hari', label: '30 Hari' },
  { key: 'bulan-ini', label: 'Bulan Ini' },
]

const daysBefore = (now, n) => new Date(now.getFullYear(), now.getMonth(), now.getDate() - n)

// [start, end] as local "YYYY-MM-DD" dates for a chip.
export function presetRange(key, now = new Date()) {
  const today = tanggalIso(now)
  switch (key) {
    case 'kemarin': {
      const d = tanggalIso(daysBefore(now, 1))
      return [d, d]
    }
    case '7-hari':
      return [tanggalIso(daysBefore(now, 6)), today]
    case '30-hari':
      return [tanggalIso(daysBefore(now, 29)), today]
    case 'bulan-ini':
      return [tanggalIso(new Date(now.getFullYear(), now.getMonth(), 1)), today]
    default:
      return [today, today]
  }
}

// The two typed dates in order: the earlier one first.
export const orderedRange = (a, b) => (a > b ? [b, a] : [a, b])

const SHORT_MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'Mei', 'Jun', 'Jul', 'Agu', 'Sep', 'Okt', 'Nov', 'Des']
const LONG_MONTHS = [
  'Januari', 'Februari', 'Maret', 'April', 'Mei', 'Juni',
  'Juli', 'Agustus', 'September', 'Oktober', 'November', 'Desember',
]
const WEEKDAYS = ['Minggu', 'Senin', 'Selasa', 'Rabu', 'Kamis', 'Jumat', 'Sabtu']

function parts(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(String(text ?? ''))
  if (!m) return null
  return { y: Number(m[1]), mo: Number(m[2]), d: Number(m[3]), hh: m[4] ?? '00', mm: m[5] ?? '00' }
}

const dayMonth = p => `${p.d} ${SHORT_MONTHS[p.mo - 1]}`

// The custom chip: "5 Mar", or "5 Mar – 9 Mar".
export function customLabel(start, end) {
  const a = parts(start)
  const b = parts(end)
  if (!a || !b) return 'Custom'
  return start === end ? dayMonth(a) : `${dayMonth(a)} – ${dayMonth(b)}`
}

// The "Waktu" cell: the time above the day.
export function timeCell(createdAt) {
  const p = parts(createdAt)
  return p ? { time: `${p.hh}:${p.mm}`, date: dayMonth(p) } : { time: '', date: '' }
}

// "Senin, 5 Maret 2026 08:15" for the detail dialog.
export function longTime(createdAt) {
  const p = parts(createdAt)
  if (!p) return ''
  const weekday = WEEKDAYS[new Date(p.y, p.mo - 1, p.d).getDay()]
  return `${weekday}, ${p.d} ${LONG_MONTHS[p.mo - 1]} ${p.y} ${p.hh}:${p.mm}`
}

// The "Sisa" cell: settled, owed (error) or paid over (warning).
export function sisaCell(sisa) {
  const n = Number(sisa) || 0
  if (n === 0) return { text: 'Lunas', color: 'success' }
  return { text: formatRupiah(Math.abs(n)), color: n > 0 ? 'error' : 'warning' }
}

// The notice after a successful void: warnings turn it into a long warning.
export function voidNotice(noFaktur, warnings) {
  const list = Array.isArray(warnings) ? warnings : []
  const text = `Pembelian ${noFaktur} di-void`
  if (list.length === 0) return { kind: 'success', text }
  return { kind: 'warning', text: `${text} ⚠ ${list.join(' | ')}`, timeout: 8000 }
}
