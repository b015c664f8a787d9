// What the stock pages compute: counted entries of a stock count, the labels
// of movement sources, the stock card's balance warning and the texts built
// from answers.
import { formatAngka } from '@/utils/format'

// ---- Stock count -------------------------------------------------------------

// The counted quantity typed into a row: null removes the entry (a cleared
// field), undefined leaves the entry as it was (not a finite number);
// otherwise a whole number, halves upward, never below 0.
export function countedQuantity(input) {
  if (input === '' || input === null || input === undefined) return null
  const n = Math.round(Number(input))
  if (!Number.isFinite(n)) return undefined
  return Math.max(0, n)
}

// Applies one typed value to the entries (a Map keyed by product id) for a row
// of the stock list; the row's stock at this moment is kept beside the count.
// A value that is no figure (the field refused `text`) makes the entry
// refused: it holds the text and no count, never the figure read before it,
// and nothing is posted while it stays.
export function enterCount(entries, row, input, text = String(input ?? '')) {
  const qty = countedQuantity(input)
  if (qty === null) {
    entries.delete(row.id_produk)
    return
  }
  entries.set(row.id_produk, {
    fisik: qty === undefined ? null : qty,
    ...(qty === undefined ? { ditolak: text } : {}),
    sistem: row.stok_dasar,
    kode_produk: row.kode_produk,
    nama_produk: row.nama_produk,
    nama_satuan_dasar: row.nama_satuan_dasar,
  })
}

const isRefused = entry => entry.fisik === null

// Every counted entry with its difference from the stock it was counted
// against; refused entries are no count.
export function countedList(entries) {
  return [...entries].filter(([, e]) => !isRefused(e)).map(([id, e]) => ({ id, ...e, selisih: e.fisik - e.sistem }))
}

// The entries whose text was refused, on the page shown or off it.
export const refusedList = entries => [...entries].filter(([, e]) => isRefused(e)).map(([id, e]) => ({ id, ...e }))

// The posting's arguments: every counted product, unchanged ones included,
// in ascending product id, and the note or null; null while any entry is
// refused.
export function opnamePosting(entries, catatan) {
  if (refusedList(entries).length) return null
  const items = [...entries.keys()]
    .sort((a, b) => a - b)
    .map(id => ({ id_produk: id, stok_fisik: entries.get(id).fisik }))
  const note = catatan ?? ''
  return { items, catatan: note === '' ? null : note }
}

// The difference cell of a row: empty without an entry, else counted − the
// row's current stock.
export function selisihCell(entry, row) {
  if (!entry || isRefused(entry)) return { text: '', color: '' }
  return signedCell(entry.fisik - row.stok_dasar)
}

// A difference with a leading "+" when positive: green above 0, red below,
// plain at 0.
export function signedCell(selisih) {
  if (selisih > 0) return { text: `+${formatAngka(selisih)}`, color: 'text-success' }
  if (selisih < 0) return { text: formatAngka(selisih), color: 'text-error' }
  return { text: '0', color: '' }
}

export const opnameToast = result => `Opname ${result.no_referensi} diposting (${result.rows.length} produk disesuaikan)`

// ---- Movement sources ----------------------------------------------------------

export const SUMBER_LABEL_KARTU = Object.freeze({
  stok_awal: 'Stok awal',
  pembelian: 'Pembelian',
  penjualan: 'Penjualan',
  penyesuaian: 'Penyesuaian',
  opname: 'Opname',
  void_penjualan: 'Void penjualan',
  void_pembelian: 'Void pembelian',
})

export const SUMBER_LABEL_MUTASI = Object.freeze({
  stok_awal: 'Stok awal',
  pembelian: 'Pembelian',
  penjualan: 'Penjualan',
  penyesuaian: 'Penyesuaian',
  opname: 'Stok opname',
  void_penjualan: 'Void penjualan',
  void_pembelian: 'Void pembelian',
  retur_penjualan: 'Retur penjualan',
  batal_retur: 'Batal retur',
  pembelian_edit: 'Edit pembelian',
})

// A key missing from the map shows as it is; an empty one as "-".
export function sumberLabel(map, sumber) {
  if (!sumber) return '-'
  return Object.hasOwn(map, sumber) ? map[sumber] : sumber
}

const SUMBER_URUTAN = [
  'penjualan',
  'void_penjualan',
  'retur_penjualan',
  'batal_retur',
  'pembelian',
  'pembelian_edit',
  'void_pembelian',
  'stok_awal',
  'penyesuaian',
  'opname',
]

export const SUMBER_FILTER = Object.freeze([
  { title: 'Semua sumber', value: null },
  ...SUMBER_URUTAN.map(key => ({ title: SUMBER_LABEL_MUTASI[key], value: key })),
])

export const ARAH_FILTER = Object.freeze([
  { title: 'Masuk & keluar', value: null },
  { title: 'Masuk', value: 'masuk' },
  { title: 'Keluar', value: 'keluar' },
])

// ---- Stock card ----------------------------------------------------------------

// The card's closing balance can only be compared with the stock on hand
// when the range reaches today.
export function saldoBerbeda(card, dateEnd, today) {
  return Boolean(card) && String(dateEnd) >= today && card.saldo_akhir !== card.stok_sekarang
}

export const saldoPeringatan = card =>
  `Saldo akhir kartu (${formatAngka(card.saldo_akhir)}) berbeda dari stok produk saat ini ` +
  `(${formatAngka(card.stok_sekarang)}). Jalankan "Cek Konsistensi Stok" di Pengaturan.`
