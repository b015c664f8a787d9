// What the sales-line detail, gross-profit and profit-and-loss screens derive
// from their reports: sort choices, figure cards, warnings, chart data, the
// months of the monthly series and the rows of the statement.
import { formatAngka, formatPersen, formatRupiah, jumlahHari, tanggalIso } from './useLaporanFilter'

export const DETAIL_PAGE_SIZE = 25

export const MODE_DETAIL = Object.freeze([
  { title: 'Per baris', value: 'baris' },
  { title: 'Rekap produk', value: 'produk' },
  { title: 'Rekap kategori', value: 'kategori' },
])

const SORT_BARIS = Object.freeze([
  { title: 'Waktu', value: 'waktu' },
  { title: 'Produk', value: 'produk' },
  { title: 'Subtotal', value: 'subtotal' },
  { title: 'Laba', value: 'laba' },
  { title: 'Qty', value: 'qty' },
])
const SORT_GRUP = Object.freeze([
  { title: 'Laba', value: 'laba' },
  { title: 'Penjualan', value: 'penjualan' },
  { title: 'Qty', value: 'qty' },
  { title: 'Nama', value: 'produk' },
])

export const sortChoices = mode => (mode === 'baris' ? SORT_BARIS : SORT_GRUP)

// The sort key a mode starts from: the newest lines first, the groups by profit.
export const sortAwal = mode => (mode === 'baris' ? 'waktu' : 'laba')

export function kpiDetail(r) {
  return [
    { label: 'Qty dasar terjual', value: r.total_qty_dasar, format: formatAngka },
    { label: 'Penjualan (baris)', value: r.total_penjualan, format: formatRupiah },
    { label: 'HPP', value: r.total_hpp, format: formatRupiah },
    { label: 'Laba baris', value: r.total_laba, format: formatRupiah, color: 'primary' },
    { label: 'Laba kotor', value: r.laba_kotor, format: formatRupiah, color: 'success', hint: 'setelah potongan point' },
  ]
}

export const GROUPING_LABA = Object.freeze([
  { title: 'Per hari', value: 'hari' },
  { title: 'Per produk', value: 'produk' },
  { title: 'Per kategori', value: 'kategori' },
])

// pembanding: the previous period's summary, or null.
export function kpiLabaKotor(r, pembanding) {
  const prev = field => (pembanding ? pembanding[field] : undefined)
  return [
    { label: 'Penjualan bersih', value: r.penjualan_bersih, pembanding: prev('penjualan_bersih'), format: formatRupiah },
    { label: 'HPP', value: r.hpp, pembanding: prev('hpp'), format: formatRupiah, inversi: true },
    { label: 'Laba kotor', value: r.laba_kotor, pembanding: prev('laba_kotor'), format: formatRupiah, color: 'success' },
    { label: 'Margin kotor', value: r.margin_kotor, pembanding: prev('margin_kotor'), format: formatPersen },
  ]
}

// The warning over the gross-profit rows, empty when no row lost or sold below cost.
export function peringatanLabaKotor(rows) {
  const rugi = rows.filter(r => r.rugi).length
  const bawah = rows.filter(r => r.bawah_modal).length
  const parts = []
  if (rugi) parts.push(`${formatAngka(rugi)} baris merugi.`)
  if (bawah) parts.push(`${formatAngka(bawah)} baris pernah dijual di bawah harga beli.`)
  return parts.join(' ')
}

const CHART_TOP = 15

// Every day is charted; of products and categories the first 15, which the
// report lists largest profit first.
export function chartLabaKotor(rows, grouping) {
  const shown = grouping === 'hari' ? rows : rows.slice(0, CHART_TOP)
  return {
    judul: grouping === 'hari' ? 'Laba kotor per hari' : 'Laba kotor tertinggi',
    categories: shown.map(r => r.label),
    series: [{ name: 'Laba kotor', data: shown.map(r => r.laba) }],
  }
}

const MAX_BULAN = 13

function tanggal(text) {
  const [y, m, d] = text.split('-').map(Number)
  return new Date(y, m - 1, d)
}

// The months of a period longer than 31 days, each cut to the period; none
// for a shorter one.
export function bulanRentang(dateStart, dateEnd) {
  if (jumlahHari(dateStart, dateEnd) <= 31) return []
  const start = tanggal(dateStart)
  const months = []
  for (let i = 0; i < MAX_BULAN; i++) {
    const first = new Date(start.getFullYear(), start.getMonth() + i, 1)
    const firstIso = tanggalIso(first)
    if (firstIso > dateEnd) break
    const lastIso = tanggalIso(new Date(first.getFullYear(), first.getMonth() + 1, 0))
    months.push({
      label: firstIso.slice(0, 7),
      start: firstIso < dateStart ? dateStart : firstIso,
      end: lastIso > dateEnd ? dateEnd : lastIso,
    })
  }
  return months
}

// The statement rows: label, value, comparison (undefined without one), kind
// ("minus", "total", "sub" or plain) and margin where one is shown.
export function barisLabaRugi(baris, pembanding, sertakanKerugianStok) {
  const prev = field => (pembanding ? pembanding[field] : undefined)
  const row = (label, field, kind = '', margin) => ({ label, value: baris[field], prev: prev(field), kind, margin })
  const rows = [
    row('Penjualan Kotor (harga normal)', 'penjualan_kotor'),
    row('(\u2212) Diskon Promo', 'diskon_promo', 'minus'),
    row('(\u2212) Potongan Point', 'potongan_point', 'minus'),
    row('PENJUALAN BERSIH', 'penjualan_bersih', 'total'),
    row('(\u2212) HPP', 'hpp', 'minus'),
    row('LABA KOTOR', 'laba_kotor', 'total', baris.margin_kotor),
    row('(\u2212) Biaya Operasional', 'total_biaya', 'minus'),
  ]
  for (const b of baris.biaya_per_kategori) {
    const same = pembanding?.biaya_per_kategori.find(p => p.kategori === b.kategori)
    rows.push({ label: b.kategori, value: b.total, prev: same?.total, kind: 'sub' })
  }
  if (sertakanKerugianStok) rows.push(row('(\u2212) Kerugian Stok (perkiraan)', 'kerugian_stok', 'minus'))
  rows.push(row('LABA BERSIH', 'laba_bersih', 'total', baris.margin_bersih))
  return rows
}

// The colour of a row's change: a cost that rose or an income that fell is bad.
export function warnaSelisih(row) {
  const selisih = row.value - row.prev
  if (selisih === 0) return ''
  const biaya = row.kind === 'minus' || row.kind === 'sub'
  return selisih > 0 === biaya ? 'text-error' : 'text-success'
}
