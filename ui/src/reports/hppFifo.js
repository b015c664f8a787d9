// What the FIFO cost page builds from its answers: the check's warning, the
// notices of its actions and the figures' signs.
import { formatAngka } from '@/utils/format'

export const METODE_HPP = Object.freeze([
  { title: 'FIFO', value: 'fifo' },
  { title: 'Harga beli saat transaksi', value: 'snapshot' },
])

export const metodeToast = metode =>
  metode === 'fifo' ? 'Laporan sekarang memakai HPP FIFO' : 'Laporan kembali memakai harga beli saat transaksi'

// The check's warning: the count, five products and ", ..." when there are
// more. A product whose layers hold its stock yet is listed (no difference)
// has a layer worth other than its source priced it, or a sale's or a
// return's cost its own records do not hold, which only the rebuild from the
// history prices again: the warning then names it too.
export function periksaPeringatan(rows) {
  const shown = rows
    .slice(0, 5)
    .map(r => `${r.nama_produk} (stok ${r.stok_dasar}, batch ${r.sisa_batch})`)
    .join('; ')
  const more = rows.length > 5 ? ', ...' : ''
  const valued = rows.some(r => r.selisih === 0)
    ? 'Nilai batch atau HPP yang tidak sesuai sumbernya diperbaiki dengan "Bangun ulang dari riwayat". '
    : ''
  const selaras = 'Gunakan "Selaraskan dengan stok". '
  return `${rows.length} produk batch-nya tidak sama dengan stok: ${shown}${more}. ${selaras}${valued}`
}

export const selarasToast = n => `${n} produk diselaraskan`

export const bangunUlangToast = counts =>
  `Batch disusun ulang: ${counts.batch} batch, ${counts.baris_penjualan} baris penjualan`

// A difference with "+" when above 0; a negative one keeps the format's minus.
export const selisihText = v => (v > 0 ? `+${formatAngka(v)}` : formatAngka(v))

export const selisihColor = v => (v > 0 ? 'text-error' : v < 0 ? 'text-success' : '')

export const selisihHint = selisih => `selisih ${selisihText(selisih)}`

// The caption under a layer's date: the first one is taken first.
export const layerCaption = (layer, index) => (index === 0 ? `tertua (keluar dulu) · ${layer.sumber}` : layer.sumber)
