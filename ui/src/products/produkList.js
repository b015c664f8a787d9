// What the product list shows besides the rows: the status choices, the
// stock colours, the money format, the caption and the delete question.
import { formatAngka } from '@/utils/format'

export const STATUS_ITEMS = [
  { title: 'Dijual (Aktif)', value: 'aktif' },
  { title: 'Discontinue', value: 'discontinue' },
  { title: 'Semua Status', value: 'semua' },
]
export const ALL_CATEGORIES = { title: 'Semua Kategori', value: 0 }
export const PAGE_SIZES = [100, 250, 500, 1000]

const CURRENCY = new Intl.NumberFormat('id-ID', { style: 'currency', currency: 'IDR', minimumFractionDigits: 0 })

// Rupiah as the product screens show prices.
export function formatHarga(value) {
  const n = Number(value)
  return CURRENCY.format(Number.isFinite(n) ? n : 0)
}

// Out of stock, running low, enough.
export function stockColor(stok) {
  const n = Number(stok) || 0
  if (n <= 0) return 'error'
  if (n <= 10) return 'warning'
  return 'success'
}

export const filterActive = ({ search, kategori, status }) =>
  String(search ?? '').trim() !== '' || Number(kategori) > 0 || status !== 'aktif'

// "250 produk • 12 hasil filter": the filter part only when it differs.
export function countCaption({ total, filtered, active }) {
  const shown = filtered || total
  let caption = `${formatAngka(shown)} produk`
  if (active && filtered !== total) caption += ` • ${formatAngka(filtered)} hasil filter`
  return caption
}

export const deleteText = row =>
  `Produk "${row?.nama_produk ?? ''}" (${row?.kode_produk ?? ''}) akan dihapus permanen beserta riwayat stok awal & ` +
  'harganya. Produk yang sudah pernah dijual/dibeli tidak bisa dihapus — nonaktifkan saja.'

export const activationNotice = (row, wasActive) =>
  `"${row?.nama_produk ?? ''}"${wasActive ? ' dinonaktifkan' : ' diaktifkan kembali'}`

// "dasar" for the base unit, else how many base units it holds.
export const unitContent = konversi => (Number(konversi) === 1 ? 'dasar' : formatAngka(konversi))
