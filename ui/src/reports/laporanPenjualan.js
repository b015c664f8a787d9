// What the sales report screen derives from the report: its groupings, the
// chart's grouping, the page count and the figure cards.
import { formatAngka, formatRupiah, jumlahHari } from './useLaporanFilter'

export const GROUPING = Object.freeze([
  { title: 'Transaksi', value: 'transaksi' },
  { title: 'Per hari', value: 'hari' },
  { title: 'Per bulan', value: 'bulan' },
  { title: 'Per kasir', value: 'kasir' },
  { title: 'Per member', value: 'member' },
])

// Up to 62 days are charted per day, longer periods per month.
export const chartGrouping = (dateStart, dateEnd) => (jumlahHari(dateStart, dateEnd) > 62 ? 'bulan' : 'hari')

export function kpiPenjualan(r) {
  return [
    { label: 'Transaksi', value: r.jumlah_transaksi, format: formatAngka },
    { label: 'Total item', value: r.total_item, format: formatAngka },
    { label: 'Penjualan kotor', value: r.penjualan_kotor, format: formatRupiah },
    { label: 'Diskon promo', value: r.diskon_promo, format: formatRupiah },
    { label: 'Potongan point', value: r.potongan_point, format: formatRupiah },
    { label: 'Penjualan bersih', value: r.penjualan_bersih, format: formatRupiah, color: 'primary' },
    { label: 'Rata-rata / transaksi', value: r.rata_rata, format: formatRupiah },
    {
      label: 'Retur penjualan',
      value: r.retur_total,
      format: v => `${formatRupiah(v)} (${formatAngka(r.retur_jumlah)} retur)`,
      hint: 'sudah dikurangkan dari penjualan bersih & HPP',
      color: 'warning',
    },
    {
      label: 'Transaksi void',
      value: r.void_jumlah,
      format: v => `${formatAngka(v)} (${formatRupiah(r.void_total)})`,
      hint: 'tidak masuk angka',
      color: 'error',
    },
  ]
}
