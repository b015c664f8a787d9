// What the stock adjustment dialog derives from its inputs: the units, the
// base unit, the change in base units, the new stock and whether it may save.
// The adjustment command checks everything again.

export const MODES = [
  { value: 'tambah', title: 'Tambah' },
  { value: 'kurang', title: 'Kurangi' },
  { value: 'set', title: 'Set (hitung fisik)' },
]
export const MIN_REASON = 3

const finiteOr0 = value => {
  if (value === null || value === undefined || String(value).trim() === '') return 0
  const n = Number(value)
  return Number.isFinite(n) ? n : 0
}

export function adjustment({ produk, mode, idSatuan, qty, alasan }) {
  const units = produk?.satuan ?? []
  const baseUnit = units.find(u => u.konversi === 1) ?? units[0] ?? null
  const chosen = units.find(u => u.id_satuan === idSatuan)
  const factor = chosen && chosen.konversi ? chosen.konversi : 1
  const current = produk?.stok_dasar ?? 0
  const qtyText = qty === null || qty === undefined ? '' : String(qty)
  const number = finiteOr0(qtyText)
  const scaled = Math.round(number) * factor
  const change = mode === 'tambah' ? scaled : mode === 'kurang' ? 0 - scaled : scaled - current
  const newStock = current + change
  // A quantity field showing a refusal holds NaN: nothing is ready then.
  const ready =
    !Number.isNaN(Number(qtyText)) &&
    Number.isInteger(number) &&
    (number >= 1 || (mode === 'set' && number >= 0)) &&
    qtyText.trim() !== '' &&
    String(alasan ?? '').trim().length >= MIN_REASON &&
    idSatuan !== null &&
    idSatuan !== undefined &&
    newStock >= 0 &&
    change !== 0
  const showPreview = qtyText.trim() !== '' && change !== 0
  return { units, baseUnit, factor, current, number, change, newStock, ready, showPreview }
}

// The record of the adjustment command.
export function adjustRecord({ produk, mode, idSatuan, qty, alasan }) {
  return {
    id_produk: produk.id_produk,
    mode,
    id_satuan: idSatuan,
    qty: Math.round(finiteOr0(qty)),
    alasan: String(alasan ?? '').trim(),
  }
}
