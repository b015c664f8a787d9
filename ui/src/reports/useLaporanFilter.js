// The report filter of a screen, kept in browser storage, with its date
// presets and checks; and what the report screens share of dates and figures.
import { computed, reactive, watch } from 'vue'

export { formatAngka, formatPersen, formatRupiah } from '@/utils/format'

const pad2 = n => String(n).padStart(2, '0')

// The local calendar date of `date` as "YYYY-MM-DD".
export function tanggalIso(date) {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`
}

export const PRESET_LAPORAN = Object.freeze([
  { key: 'hari-ini', label: 'Hari ini' },
  { key: 'kemarin', label: 'Kemarin' },
  { key: '7-hari', label: '7 hari' },
  { key: 'bulan-ini', label: 'Bulan ini' },
  { key: 'bulan-lalu', label: 'Bulan lalu' },
  { key: 'tahun-ini', label: 'Tahun ini' },
  { key: 'kustom', label: 'Kustom' },
])

// [start, end] of a preset, from today's local date.
export function rentangPreset(key) {
  const now = new Date()
  const y = now.getFullYear()
  const m = now.getMonth()
  const d = now.getDate()
  const today = tanggalIso(now)
  switch (key) {
    case 'hari-ini':
      return [today, today]
    case 'kemarin': {
      const kemarin = tanggalIso(new Date(y, m, d - 1))
      return [kemarin, kemarin]
    }
    case '7-hari':
      return [tanggalIso(new Date(y, m, d - 6)), today]
    case 'bulan-lalu':
      return [tanggalIso(new Date(y, m - 1, 1)), tanggalIso(new Date(y, m, 0))]
    case 'tahun-ini':
      return [tanggalIso(new Date(y, 0, 1)), today]
    default:
      return [tanggalIso(new Date(y, m, 1)), today]
  }
}

function tanggalUtc(text) {
  const [y, m, d] = String(text).split('-').map(Number)
  return Date.UTC(y, m - 1, d)
}

// Days from start to end counting both ends: equal dates give 1.
export function jumlahHari(start, end) {
  return Math.round((tanggalUtc(end) - tanggalUtc(start)) / 86_400_000) + 1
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

function bawaan() {
  const [dateStart, dateEnd] = rentangPreset('bulan-ini')
  return {
    preset: 'bulan-ini',
    dateStart,
    dateEnd,
    idUser: null,
    idKategori: null,
    idProduk: null,
    status: 'selesai',
    hanyaBonus: false,
  }
}

function bacaTersimpan(key) {
  try {
    const saved = JSON.parse(window.localStorage.getItem(key))
    return saved && typeof saved === 'object' && !Array.isArray(saved) ? saved : null
  } catch {
    return null
  }
}

// The filter a screen `name` opens with: its saved one, else the defaults,
// a preset's dates taken from today.
export function filterAwal(name, defaults = {}) {
  const f = { ...bawaan(), ...defaults }
  const saved = bacaTersimpan(`laporan.${name}`)
  if (saved) {
    Object.assign(f, saved)
    if (f.preset !== 'kustom') [f.dateStart, f.dateEnd] = rentangPreset(f.preset)
  }
  return f
}

// What is wrong with the filter's dates, or '' when they may be asked for.
export function pesanTanggalFilter(f) {
  if (!f.dateStart || !f.dateEnd) return 'Tanggal wajib diisi'
  if (f.dateStart > f.dateEnd) return 'Tanggal awal melebihi tanggal akhir'
  if (jumlahHari(f.dateStart, f.dateEnd) > 366) return 'Rentang maksimal 366 hari'
  return ''
}

// The filter state of the screen `name`, saved under "laporan." + name.
export function useLaporanFilter(name, defaults = {}) {
  const key = `laporan.${name}`
  const f = reactive(filterAwal(name, defaults))

  function setPreset(preset) {
    f.preset = preset
    if (preset !== 'kustom') [f.dateStart, f.dateEnd] = rentangPreset(preset)
  }

  watch(
    f,
    () => {
      try {
        window.localStorage.setItem(key, JSON.stringify(f))
      } catch {
        // The filter keeps working in memory.
      }
    },
    { deep: true },
  )

  const pesanTanggal = computed(() => pesanTanggalFilter(f))
  const valid = computed(() => pesanTanggal.value === '')

  const payload = () => ({
    date_start: f.dateStart,
    date_end: f.dateEnd,
    id_user: f.idUser || null,
    id_member: null,
    id_kategori: f.idKategori || null,
    id_produk: f.idProduk || null,
    id_satuan: null,
    status: f.status || 'selesai',
    hanya_bonus: f.hanyaBonus ? true : null,
  })

  return { f, setPreset, valid, pesanTanggal, payload }
}
