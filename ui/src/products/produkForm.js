// What the product form decides by itself: field rules, unit rows and their
// price autofill, the unit checks before saving, the opening-stock line and
// the record it sends. The native commands still decide every rule.
import { asText as text, required } from '@/utils/rules'
import { formatAngka } from '@/utils/format'

export { required }

export const MAX_UNITS = 10
export const MAX_CODE = 50
export const CODE_CHARS = /^[A-Za-z0-9._/-]+$/
export const CODE_DEBOUNCE_MS = 400

// A typed number: the number it spells, 0 when it spells none.
export function numberOf(value) {
  if (value === null || value === undefined || text(value).trim() === '') return 0
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

// The nearest whole number, halves upward.
export const roundHalfUp = n => Math.floor(numberOf(n) + 0.5)

const isEmpty = value => text(value).trim() === ''

// ---- Field rules: each returns true or its message ----

export const kodeRules = [
  required,
  v => text(v).trim().length <= MAX_CODE || 'Maksimal 50 karakter',
  v => CODE_CHARS.test(text(v).trim()) || 'Tanpa spasi; hanya huruf, angka, - _ . /',
]

// A barcode may be left empty; spaces alone fail the character rule.
export const barcodeRules = [
  v => text(v) === '' || text(v).trim().length <= MAX_CODE || 'Maksimal 50 karakter',
  v => text(v) === '' || CODE_CHARS.test(text(v).trim()) || 'Tanpa spasi; hanya huruf, angka, - _ . /',
]

export const selectRequired = v => (v !== null && v !== undefined && v !== '') || 'Wajib diisi'

// The conversion of a row: whole and at least 1; rows after the first at least 2.
export function konversiRules(index) {
  return [
    v => (!isEmpty(v) && Number.isInteger(Number(v)) && Number(v) >= 1) || 'Bilangan bulat ≥ 1',
    v => index === 0 || Number(v) >= 2 || 'Satuan lain harus ≥ 2',
  ]
}

const notNegative = v => isEmpty(v) || numberOf(v) >= 0 || 'Tidak boleh negatif'
export const hargaBeliRules = [notNegative]
export const hargaJualRules = [required, notNegative]
export const diskonRules = [v => isEmpty(v) || (numberOf(v) >= 0 && numberOf(v) <= 100) || '0–100']
export const stokAwalRules = [notNegative]

// ---- Unit rows ----

let nextKey = 1

export function newRow(values = {}) {
  return {
    _key: nextKey++,
    _lockedBase: false,
    _err: '',
    id: null,
    id_satuan: null,
    kode_produk: '',
    harga_beli: '',
    harga_jual: '',
    konversi: '',
    diskon: 0,
    dipakai: false,
    ...values,
  }
}

// A unit of a product as the form edits it; a copy keeps no row id or barcode.
export function rowFromDetail(unit, index, copy = false) {
  return newRow({
    _lockedBase: index === 0 && Number(unit.konversi) === 1,
    id: copy ? null : unit.id,
    id_satuan: unit.id_satuan,
    kode_produk: copy ? '' : (unit.kode_produk ?? ''),
    harga_beli: unit.harga_beli,
    harga_jual: unit.harga_jual,
    konversi: unit.konversi,
    diskon: unit.diskon,
    dipakai: copy ? false : Boolean(unit.dipakai),
  })
}

// The unit of a new product: the one named "pcs" in any case, else the first.
export function defaultUnit(satuanList) {
  return satuanList.find(s => text(s.nama_satuan).toLowerCase() === 'pcs') ?? satuanList[0] ?? null
}

export const unitName = (satuanList, id) => satuanList.find(s => s.id_satuan === id)?.nama_satuan ?? ''

// The units a row may choose: every unit no other row has chosen.
export function unitChoices(satuanList, rows, index) {
  const taken = new Set(rows.filter((_, i) => i !== index).map(r => r.id_satuan))
  return satuanList.filter(s => !taken.has(s.id_satuan))
}

// "1 BOX = 12 PCS" under the conversion of a pack row.
export function conversionHint(satuanList, rows, index) {
  const row = rows[index]
  if (index === 0 || numberOf(row.konversi) < 2) return ''
  const name = unitName(satuanList, row.id_satuan) || 'satuan'
  const base = unitName(satuanList, rows[0]?.id_satuan) || 'satuan dasar'
  return `1 ${name} = ${row.konversi} ${base}`
}

// A pack row whose prices are empty or zero takes the base row's prices times
// its conversion; prices already typed stay.
export function autofillPrices(rows, index) {
  if (index === 0) return
  const row = rows[index]
  const k = numberOf(row.konversi)
  if (k < 2) return
  const base = rows[0]
  for (const key of ['harga_beli', 'harga_jual']) {
    const basePrice = numberOf(base[key])
    if (basePrice > 0 && numberOf(row[key]) === 0) row[key] = roundHalfUp(basePrice * k)
  }
}

// The message of a row's barcode against the other rows of the form.
export function barcodeClash(rows, index) {
  const mine = text(rows[index].kode_produk).trim().toLowerCase()
  if (mine === '') return ''
  const clash = rows.some((r, i) => i !== index && text(r.kode_produk).trim().toLowerCase() === mine)
  return clash ? 'Barcode sama dengan satuan lain di form ini' : ''
}

// The first unit check that fails before saving, or the empty text. A
// product stored without units (as a file without its unit table brings it)
// may be saved so.
export function unitCheck(rows, storedWithoutUnits = false) {
  if (!rows.length && storedWithoutUnits) return ''
  const bases = rows.filter(r => numberOf(r.konversi) === 1).length
  if (bases === 0) return 'Wajib ada satuan dasar (konversi = 1)'
  if (bases > 1) return 'Hanya boleh ada satu satuan dasar (konversi = 1)'
  const ids = rows.map(r => r.id_satuan)
  if (new Set(ids).size !== ids.length) return 'Satuan yang sama dipilih lebih dari satu kali'
  return ''
}

// " = 60 PCS (disimpan dalam satuan dasar)" beside the opening stock.
export function stokAwalLine(satuanList, rows, qty, idSatuan) {
  const n = numberOf(qty)
  if (n <= 0 || idSatuan === null || idSatuan === undefined) return ''
  const row = rows.find(r => r.id_satuan === idSatuan)
  const k = numberOf(row?.konversi) || 1
  const base = unitName(satuanList, rows[0]?.id_satuan) || 'satuan dasar'
  return ` = ${formatAngka(n * k)} ${base} (disimpan dalam satuan dasar)`
}

// The ProdukInput record, keys in the order the command reads them.
export function produkRecord(fields, rows, { withOpeningStock }) {
  const openingStock = withOpeningStock && numberOf(fields.stok_awal) > 0 && fields.stok_awal_id_satuan != null
  return {
    kode_produk: text(fields.kode_produk).trim(),
    nama_produk: text(fields.nama_produk).trim(),
    id_kategori: fields.id_kategori,
    merk: text(fields.merk).trim() === '' ? null : text(fields.merk).trim(),
    is_active: Boolean(fields.is_active),
    satuan: rows.map(r => ({
      id: r.id ?? null,
      id_satuan: r.id_satuan,
      kode_produk: text(r.kode_produk).trim() === '' ? null : text(r.kode_produk).trim(),
      harga_beli: roundHalfUp(r.harga_beli),
      harga_jual: roundHalfUp(r.harga_jual),
      konversi: roundHalfUp(r.konversi),
      diskon: numberOf(r.diskon),
    })),
    stok_awal: openingStock ? roundHalfUp(fields.stok_awal) : null,
    stok_awal_id_satuan: openingStock ? fields.stok_awal_id_satuan : null,
  }
}

// The last part of a picked file's path.
export const fileName = path => text(path).split(/[\\/]/).pop()

// A route parameter that is a whole number above 0, else null.
export function positiveId(value) {
  const t = text(Array.isArray(value) ? value[0] : value)
  return /^[0-9]+$/.test(t) && Number(t) > 0 ? Number(t) : null
}
