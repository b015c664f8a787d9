// The three-year display window of the report reads: older dates are moved up
// to the limit, and the page remembers that it happened.
import { ref } from 'vue'
import { tanggalIso } from './useLaporanFilter'

export const BATAS_TAHUN = 3

// Raised once some date was moved; stays up while the page application lives.
export const tanggalDisesuaikan = ref(false)

// Today with the year lowered by three (29 February becomes 1 March).
export function batasTanggal() {
  const now = new Date()
  return tanggalIso(new Date(now.getFullYear() - BATAS_TAHUN, now.getMonth(), now.getDate()))
}

export function clampTanggal(date) {
  const batas = batasTanggal()
  if (!batas || !date) return date
  if (String(date).slice(0, 10) < batas) {
    tanggalDisesuaikan.value = true
    return batas
  }
  return date
}

export function clampFilter(filter) {
  return { ...filter, date_start: clampTanggal(filter.date_start), date_end: clampTanggal(filter.date_end) }
}
