// What the sales-history screen decides: period presets from the day the
// screen opened, paging figures, and the receipt of a reprint.
import { presetRange } from '@/purchasing/pembelianList'

const pad2 = n => String(n).padStart(2, '0')
const iso = d => `${String(d.getFullYear()).padStart(4, '0')}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`

function dateOf(text) {
  const [y, m, d] = String(text).split('-').map(Number)
  return new Date(y, m - 1, d)
}

export const PRESET_RIWAYAT = Object.freeze([
  { key: 'today', label: 'Hari Ini' },
  { key: 'yesterday', label: 'Kemarin' },
  { key: '7days', label: '7 Hari' },
  { key: '30days', label: '30 Hari' },
  { key: 'month', label: 'Bulan Ini' },
])

export const ROWS_PER_PAGE = Object.freeze([50, 100, 250, 500])

const PURCHASE_KEY = { today: 'hari-ini', yesterday: 'kemarin', '7days': '7-hari', '30days': '30-hari', month: 'bulan-ini' }

// [start, end] of a preset, counted from `today` ("YYYY-MM-DD").
export const rentangRiwayat = (key, today) => presetRange(PURCHASE_KEY[key] ?? 'hari-ini', dateOf(today))

export const todayIso = (now = new Date()) => iso(now)

const SHORT = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: 'short' })

// The custom chip's text: one date, or two joined by " – ".
export function labelKustom(start, end) {
  const a = start ? SHORT.format(dateOf(start)) : ''
  const b = end ? SHORT.format(dateOf(end)) : ''
  return !b || a === b || start === end ? a : `${a} – ${b}`
}

// A new page is taken only within the pages and while nothing loads.
export const canGoTo = (n, pages, loading) => !loading && n >= 1 && n <= pages

// The money received: `diterima` when it is a non-zero number, else `bayar`, else 0.
export function paidAmount(row) {
  const diterima = Number(row?.diterima)
  if (row?.diterima != null && Number.isFinite(diterima) && diterima !== 0) return diterima
  const bayar = Number(row?.bayar)
  return row?.bayar != null && Number.isFinite(bayar) ? bayar : 0
}

export const changeShown = row => Math.max(0, paidAmount(row) - (Number(row?.total_harga) || 0))

// The receipt of a reprint: the stored sale with the copy mark, never points
// earned nor credit lines.
export function strukReprint(row, detail, setting) {
  return {
    setting,
    cashierName: row.nama_kasir,
    kodeTransaksi: row.id_penjualan,
    cartSnapshot: (detail?.items ?? []).map(i => ({
      nama_produk: i.nama_produk,
      harga_jual: i.harga_jual,
      subtotal: i.subtotal,
      qty: i.jumlah,
    })),
    total: row.total_harga,
    totalDiskon: row.diskon,
    bayar: paidAmount(row),
    memberName: detail?.nama_member || '',
    potonganPoint: detail?.potongan_point ?? 0,
    pointDipakai: detail?.point_digunakan ?? 0,
    waktu: row.created_at,
    salinan: true,
  }
}
