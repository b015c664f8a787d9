// What the expense screen works out before it asks the program: the form of a
// new or an existing expense and the whole amount it sends.
import { tanggalIso } from './useLaporanFilter'

export const BIAYA_PAGE_SIZE = 20

export const JUMLAH_TIDAK_VALID = 'Jumlah harus lebih dari 0'

// The fields of a new expense (today, "Lain-lain") or of the row being edited.
export function formBiaya(row, now = new Date()) {
  if (!row) return { tanggal: tanggalIso(now), kategori: 'Lain-lain', keterangan: '', jumlah: null }
  return { tanggal: row.tanggal, kategori: row.kategori, keterangan: row.keterangan, jumlah: row.jumlah }
}

// The typed amount to the nearest rupiah, halves upward; null when that is
// not a number above 0 (an empty field included).
export function jumlahBiaya(typed) {
  if (typed === null || typed === undefined || String(typed).trim() === '') return null
  const n = Math.round(Number(typed))
  return Number.isFinite(n) && n > 0 ? n : null
}
