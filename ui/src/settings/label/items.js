// Label items (one product unit on the label list) and the label data that a
// design's variables take from them.
import { getPembelianDetailById } from '@/purchasing/pembelianService'
import { labelRows } from '@/settings/settingService'

const clamp = (n, lo, hi) => Math.min(hi, Math.max(lo, n))
const nomor = (v) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN
  return Number.isFinite(n) ? n : null
}
const teks = (v) => (v == null ? '' : String(v))

// The label's own rupiah form: the absolute value, whole, grouped by ".".
export function formatRupiah(v) {
  const n = Math.round(Math.abs(nomor(v) ?? 0))
  return `Rp ${String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '.')}`
}

function hargaBaris(row) {
  const h = nomor(row.harga_jual) ?? 0
  const diskon = clamp(nomor(row.diskon) ?? 0, 0, 100)
  return { h, diskon, harga: Math.round(h * (1 - diskon / 100)), normal: Math.round(h) }
}

export function itemDariBaris(row) {
  const { diskon, harga, normal } = hargaBaris(row)
  const konversi = Math.max(1, nomor(row.konversi) ?? 1)
  return {
    key: `${row.id_produk}-${row.id_satuan}`,
    id_produk: row.id_produk,
    id_satuan: row.id_satuan,
    nama: teks(row.nama),
    satuan: teks(row.satuan),
    kode: teks(row.kode_satuan) || teks(row.kode_induk) || '',
    merk: teks(row.merk),
    kategori: teks(row.kategori),
    diskon,
    harga,
    harga_coret: diskon > 0 ? normal : null,
    harga_normal: normal,
    satuan_semua: Array.isArray(row.satuan_semua) ? row.satuan_semua : [],
    stok: Math.max(0, Math.floor((nomor(row.stok_dasar) ?? 0) / konversi)),
    konversi,
    qty: 1,
  }
}

// Fills every row's `satuan_semua`: all units of its product by conversion.
export async function lengkapiSatuanSemua(rows) {
  const ids = [...new Set(rows.map((r) => r.id_produk))]
  if (ids.length === 0) return rows
  const semua = await labelRows(null, ids)
  const perProduk = new Map()
  for (const u of Array.isArray(semua) ? semua : []) {
    const { harga, normal } = hargaBaris(u)
    const list = perProduk.get(u.id_produk) ?? []
    list.push({ satuan: teks(u.satuan), harga, harga_normal: normal, konversi: nomor(u.konversi) || 1 })
    perProduk.set(u.id_produk, list)
  }
  for (const list of perProduk.values()) list.sort((a, b) => a.konversi - b.konversi)
  return rows.map((r) => ({ ...r, satuan_semua: perProduk.get(r.id_produk) ?? [] }))
}

async function itemsDari(rows) {
  return (await lengkapiSatuanSemua(Array.isArray(rows) ? rows : [])).map(itemDariBaris)
}

export const cariItem = async (text) => itemsDari(await labelRows(text, null))
export const muatItemProduk = async (ids) => itemsDari(await labelRows(null, ids))

export async function muatItemPembelian(idPembelian) {
  const lines = await getPembelianDetailById(idPembelian)
  const list = Array.isArray(lines) ? lines : []
  const ids = [...new Set(list.map((l) => l.id_produk))]
  if (ids.length === 0) return []
  const items = await muatItemProduk(ids)
  const out = new Map()
  for (const line of list) {
    const unit = teks(line.nama_satuan).toLowerCase()
    const item = items.find((it) => it.id_produk === line.id_produk && it.satuan.toLowerCase() === unit)
    if (!item) continue
    const jumlah = nomor(line.jumlah) ?? 0
    const seen = out.get(item.key)
    if (seen) seen.qty += jumlah
    else out.set(item.key, { ...item, qty: jumlah })
  }
  return [...out.values()]
}

// One entry per product, in order of first appearance, carrying all its units.
export function kelompokkanProduk(items) {
  const groups = new Map()
  for (const it of items) {
    const list = groups.get(it.id_produk) ?? []
    list.push(it)
    groups.set(it.id_produk, list)
  }
  return [...groups.values()].map((list) => ({ ...list[0], opsi: list }))
}

export function gantiSatuan(item, idSatuan) {
  const pilihan = (item.opsi ?? []).find((o) => o.id_satuan === idSatuan)
  return pilihan ? { ...pilihan, opsi: item.opsi, qty: item.qty } : item
}

export const MAKS_QTY_ITEM = 5000

// Every label data repeated by its quantity, in order.
export function perluas(pairs) {
  const out = []
  for (const [data, qty] of pairs) {
    const n = clamp(Math.round(nomor(qty) ?? 0), 0, MAKS_QTY_ITEM)
    for (let i = 0; i < n; i++) out.push(data)
  }
  return out
}

function teksDiskon(d) {
  return d > 0 ? `${Number(d.toFixed(2))}%` : ''
}

export function dataLabel(item, { hargaMode = 'diskon', toko = '', tanggal = '' } = {}) {
  const normal = (x) => x.harga_normal ?? x.harga
  const pilih = (x) => (hargaMode === 'normal' ? normal(x) : x.harga)
  const semua = item.satuan_semua?.length ? item.satuan_semua : [item]
  const diskon = nomor(item.diskon) ?? 0
  return {
    nama: teks(item.nama),
    kode: teks(item.kode),
    satuan: teks(item.satuan),
    merk: teks(item.merk),
    kategori: teks(item.kategori),
    toko: teks(toko),
    tanggal: teks(tanggal),
    harga: formatRupiah(pilih(item)),
    harga_normal: formatRupiah(normal(item)),
    harga_coret: hargaMode !== 'normal' && item.harga_coret != null ? formatRupiah(item.harga_coret) : '',
    diskon: teksDiskon(diskon),
    harga_semua: semua.map((s) => `${teks(s.satuan)}  ${formatRupiah(pilih(s))}`).join('\n'),
    stok: teks(item.stok),
  }
}

export const VARIABEL = Object.freeze([
  { kunci: 'nama', label: 'Nama produk', contoh: 'Kopi Susu Botol 250 ml' },
  { kunci: 'kode', label: 'Kode / barcode', contoh: '2000000000015' },
  { kunci: 'harga', label: 'Harga jual', contoh: 'Rp 15.000' },
  { kunci: 'harga_coret', label: 'Harga coret (hanya bila ada diskon)', contoh: 'Rp 18.000' },
  { kunci: 'harga_normal', label: 'Harga jual normal (sebelum diskon)', contoh: 'Rp 18.000' },
  { kunci: 'diskon', label: 'Diskon (hanya bila ada)', contoh: '10%' },
  {
    kunci: 'harga_semua',
    label: 'Harga semua satuan (satu baris per satuan)',
    contoh: 'PCS  Rp 15.000\nDUS  Rp 170.000',
  },
  { kunci: 'satuan', label: 'Satuan', contoh: 'PCS' },
  { kunci: 'merk', label: 'Merk', contoh: 'Sari Segar' },
  { kunci: 'kategori', label: 'Kategori', contoh: 'Minuman' },
  { kunci: 'toko', label: 'Nama toko', contoh: 'Toko Sumber Rejeki' },
  { kunci: 'tanggal', label: 'Tanggal cetak', contoh: '21/10/2026' },
])

export const DATA_CONTOH = Object.freeze(Object.fromEntries(VARIABEL.map((v) => [v.kunci, v.contoh])))
