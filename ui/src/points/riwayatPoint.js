// What the point history shows of one ledger row, and its page count.

const WAKTU = new Intl.DateTimeFormat('id-ID', {
  day: '2-digit',
  month: 'short',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
})

// A stored local time or date ("2025-03-10 14:05:00", "2026-03-10") in the
// id-ID form with day, short month, year, hour and minute; "" when missing.
export function formatWaktu(value) {
  const m = /^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2}))?/.exec(String(value ?? ''))
  if (!m) return value ? String(value) : ''
  const [, y, mo, d, h = '0', mi = '0'] = m
  return WAKTU.format(new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi)))
}

export const isKredit = row => row.tipe === 'kredit'

export function entryTitle(row) {
  if (row.keterangan) return row.keterangan
  return isKredit(row) ? 'Point didapat' : 'Point digunakan'
}

export function lastPage(total, perPage) {
  if (!(Number(perPage) > 0)) return 1
  return Math.max(1, Math.ceil(Number(total || 0) / Number(perPage)))
}
