// What the purchase form decides without the screen: the draft of a new
// purchase and its life, merging a line into the table, the checks before the
// payment dialog, the amounts it offers, and the records it sends and loads.
import { tanggalIso } from '@/reports/useLaporanFilter'

export const DRAFT_KEY = 'pembelian_cart_add_v2'
export const DRAFT_LIFE_MS = 86_400_000

// ---- draft ----

// The draft of a new purchase when it is whole and at most a day old; an old
// or unreadable one is removed.
export function readDraft(storage, now) {
  let draft = null
  try {
    draft = JSON.parse(storage.getItem(DRAFT_KEY))
  } catch {
    draft = null
  }
  if (draft === null) {
    storage.removeItem(DRAFT_KEY)
    return null
  }
  const fresh = Array.isArray(draft?.items) && draft.savedAt && now - Number(draft.savedAt) <= DRAFT_LIFE_MS
  if (!fresh) {
    storage.removeItem(DRAFT_KEY)
    return null
  }
  return { items: draft.items, supplier: draft.supplier ?? null, noFaktur: draft.noFaktur ?? '' }
}

// Saves the table with its supplier and number; an empty table removes the draft.
export function saveDraft(storage, { items, supplier, noFaktur }, now) {
  try {
    if (!items.length) storage.removeItem(DRAFT_KEY)
    else storage.setItem(DRAFT_KEY, JSON.stringify({ items, supplier, noFaktur, savedAt: now }))
  } catch (e) {
    console.warn('[pembelian] draft not saved:', e)
  }
}

export function removeDraft(storage) {
  try {
    storage.removeItem(DRAFT_KEY)
  } catch {
    // nothing to keep
  }
}

// ---- lines ----

export const whole = value => {
  const n = Math.round(Number(value))
  return Number.isFinite(n) ? n : 0
}

// A line's subtotal is its quantity times its buying price, but a stored line
// at its stored quantity and price keeps the subtotal stored with it, which
// the online edition may have stored apart from its price: the edit hands it
// back as it was.
export const lineSubtotal = line => {
  const stored = line.stored
  if (stored && whole(line.qty) === stored.qty && whole(line.harga_beli) === stored.harga_beli) return stored.subtotal
  return whole(line.qty) * whole(line.harga_beli)
}

export const sumSubtotals = items => items.reduce((sum, line) => sum + lineSubtotal(line), 0)

// The table with the new line: a line of the same product and unit grows by
// its quantity at its own price; otherwise the line is appended.
export function mergeLine(items, line) {
  const i = items.findIndex(l => l.id_produk === line.id_produk && l.id_satuan === line.id_satuan)
  if (i < 0) return { items: [...items, { ...line, subtotal: lineSubtotal(line) }], merged: false }
  const grown = { ...items[i], qty: whole(items[i].qty) + whole(line.qty) }
  grown.subtotal = lineSubtotal(grown)
  return { items: items.map((l, k) => (k === i ? grown : l)), merged: true }
}

// The first problem of the add fields: [notice, field, field note].
export function addLineProblem({ produk, satuan, qty, hargaBeli }) {
  if (!produk) return ['Pilih produk terlebih dahulu', 'produk', 'Pilih produk']
  if (!satuan) return ['Pilih satuan', 'satuan', 'Pilih satuan']
  if (!(whole(qty) >= 1)) return ['Qty harus diisi', 'qty', 'Qty harus >= 1']
  if (!(whole(hargaBeli) > 0)) return ['Harga beli belum valid', 'hargaBeli', 'Isi harga beli']
  return null
}

// The first problem before the payment dialog opens, in the screen's order.
export function saveProblem({ supplier, noFaktur, items }) {
  if (!supplier) return { text: 'Supplier belum dipilih', field: 'supplier', note: 'Pilih supplier', kind: 'error' }
  if (String(noFaktur ?? '').trim() === '') {
    return { text: 'No. faktur wajib diisi', field: 'noFaktur', note: 'No. faktur wajib diisi', kind: 'error' }
  }
  if (!items.length) return { text: 'Belum ada item ditambahkan', field: 'produk', kind: 'warning' }
  const unpriced = items.find(l => !(whole(l.harga_jual) > 0))
  if (unpriced) return { text: `Harga jual "${unpriced.nama_produk}" belum diisi`, kind: 'error' }
  return null
}

// ---- payment ----

export const amountDue = (total, diskon) => Math.max(0, whole(total) - whole(diskon))

// The quick amounts: fixed notes and the due rounded up to 50,000 and
// 100,000, without repeats, none below the due, at most five.
export function quickAmounts(due) {
  const d = whole(due)
  const candidates = [50_000, 100_000, 200_000, 500_000, Math.ceil(d / 50_000) * 50_000, Math.ceil(d / 100_000) * 100_000]
  const out = []
  for (const a of candidates) {
    if (a >= d && !out.includes(a)) out.push(a)
  }
  return out.slice(0, 5)
}

// The card under "Bayar": what is still owed, or what is paid in full or over.
export function paymentCard(bayar, due) {
  const b = whole(bayar)
  if (!(b > 0)) return null
  const owed = b < due
  return { label: owed ? 'SISA HUTANG' : 'LUNAS / KEMBALIAN', amount: Math.abs(b - due), color: owed ? 'warning' : 'success' }
}

// The arguments of the posting and of the edit (which adds idPembelian).
export function purchaseArgs({ actorId, supplier, noFaktur, diskon, bayar, jatuhTempo, items, due }) {
  const paid = whole(bayar)
  return {
    actorId,
    idSupplier: supplier.id_supplier,
    noFaktur: String(noFaktur).trim(),
    diskon: whole(diskon),
    bayar: paid,
    jatuhTempo: paid < due && jatuhTempo ? jatuhTempo : null,
    items: items.map(l => ({
      id_produk: l.id_produk,
      nama_produk: l.nama_produk,
      id_satuan: l.id_satuan,
      nama_satuan: l.nama_satuan,
      konversi: l.konversi,
      qty: whole(l.qty),
      harga_beli: whole(l.harga_beli),
      harga_jual: whole(l.harga_jual),
      subtotal: lineSubtotal(l),
      id_produk_satuan: l.id_produk_satuan ?? null,
    })),
  }
}

// The form of an edit, from the stored purchase: its lines, and the stored
// discount, paid amount and due date, so an unchanged save sends them back.
export function editRecord(detail) {
  return {
    supplier: { id_supplier: detail.id_supplier, nama: detail.nama_supplier },
    noFaktur: detail.no_faktur,
    diskon: whole(detail.diskon),
    bayar: whole(detail.bayar),
    jatuhTempo: detail.jatuh_tempo ?? '',
    items: (detail.detail ?? []).map(l => ({
      id_produk: l.id_produk,
      nama_produk: l.nama_produk,
      id_satuan: l.id_satuan,
      nama_satuan: l.nama_satuan,
      konversi: l.konversi,
      id_produk_satuan: l.id_produk_satuan ?? null,
      qty: l.qty,
      harga_beli: l.harga_beli,
      harga_jual: l.harga_jual,
      harga_jual_lama: l.harga_jual,
      subtotal: whole(l.subtotal),
      stored: { qty: whole(l.qty), harga_beli: whole(l.harga_beli), subtotal: whole(l.subtotal) },
    })),
  }
}

// The notice after a saved edit: warnings make it a warning.
export function updateNotice(warnings) {
  const list = Array.isArray(warnings) ? warnings : []
  if (list.length === 0) return { kind: 'success', text: 'Pembelian berhasil diupdate' }
  return { kind: 'warning', text: `Pembelian berhasil diupdate ⚠ ${list.join(' | ')}` }
}

// The number the page makes when the program cannot propose one: the local
// date and a random four-digit number.
export function fallbackNumber(now, random = Math.random) {
  const n = 1000 + Math.floor(random() * 9000)
  return `PBL/${tanggalIso(now).replaceAll('-', '')}/${n}`
}

// Digits only, for the money fields; shown with dots between thousands.
// The prices the selling-price dialog refuses: the first at or below its stored buying price.
export function sellPriceProblem(units, prices) {
  const bad = units.find(u => !(whole(prices[u.id_produk_satuan]) > whole(u.harga_beli)))
  return bad ? `Harga jual ${bad.nama_satuan} harus lebih besar dari harga beli` : null
}
