// What the credit pages compute themselves: the paid sum of a row, the page
// count, the amount of a payment and the texts that depend on the kind.
import { tanggalIso } from '@/reports/useLaporanFilter'
import { formatAngka, formatRupiah } from '@/utils/format'

export const PAGE_SIZE = 20
export const SEARCH_DEBOUNCE_MS = 300

export const STATUS_ITEMS = [
  { title: 'Belum lunas', value: 'belum' },
  { title: 'Lunas', value: 'lunas' },
  { title: 'Semua', value: 'semua' },
]

const KINDS = {
  piutang: {
    icon: 'tabler-user-dollar',
    color: 'warning',
    title: 'Piutang Pelanggan',
    subtitle: 'Tagihan dari penjualan kredit ke pelanggan',
    searchLabel: 'Cari nota / pelanggan',
    refHeader: 'No. Nota',
    partyHeader: 'Pelanggan',
  },
  hutang: {
    icon: 'tabler-truck-delivery',
    color: 'error',
    title: 'Hutang Supplier',
    subtitle: 'Tagihan dari pembelian yang belum lunas ke supplier',
    searchLabel: 'Cari supplier / faktur',
    refHeader: 'ID Pembelian',
    partyHeader: 'Supplier',
  },
}

export const kindTexts = jenis => KINDS[jenis] ?? KINDS.piutang

// What has been paid on a bill: down payment, instalments and returns.
export const terbayar = row => (Number(row.uang_muka) || 0) + (Number(row.dibayar) || 0) + (Number(row.retur) || 0)

// The three figure cards of the page head.
export function kpiItems(jenis, reply) {
  const late = Number(reply?.jumlah_terlambat) || 0
  return [
    { label: `Total ${jenis} belum lunas`, value: reply?.total_sisa ?? 0, format: formatRupiah, color: 'primary' },
    { label: 'Lewat jatuh tempo', value: late, format: v => `${formatAngka(v)} tagihan`, color: late > 0 ? 'error' : undefined },
    { label: 'Tagihan ditampilkan', value: reply?.total ?? 0, format: formatAngka },
  ]
}

// The amount typed, as the nearest whole number; null when it is no payment.
export function paymentAmount(text) {
  if (text === null || text === undefined || String(text).trim() === '') return null
  const n = Math.round(Number(text))
  return Number.isFinite(n) && n > 0 ? n : null
}

// The pay form of a bill: its remainder (empty when settled), today, no note.
export const payForm = (sisa, now = new Date()) => ({
  jumlah: sisa > 0 ? String(sisa) : '',
  tanggal: tanggalIso(now),
  catatan: '',
})
