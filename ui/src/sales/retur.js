// What the return dialog decides: the quantity a typed value stands for, the
// refund of the chosen quantities and the lines a return posts.

// The map key of a candidate line.
export const kunciBaris = baris => `${baris.id_produk}-${baris.id_satuan}`

// A typed quantity held between 0 and what is left, whole; anything that is
// not a number counts as 0.
export function jumlahRetur(value, sisa) {
  const n = typeof value === 'string' && value.trim() === '' ? NaN : Number(value)
  if (!Number.isFinite(n)) return 0
  return Math.max(0, Math.min(Number(sisa) || 0, Math.floor(n)))
}

// What the chosen pieces of a line refund, as the return answers: each its
// average price, and the pieces that leave none of the line what is left of
// its subtotal (`sisa_refund`), so a discounted line returned whole shows
// the rupiah the average leaves out.
function refundBaris(b, jumlah) {
  if (jumlah > 0 && jumlah >= b.sisa && b.sisa_refund != null) return b.sisa_refund
  return b.harga_jual * jumlah
}

export function totalRefund(baris, pilihan) {
  return (baris ?? []).reduce((sum, b) => sum + refundBaris(b, pilihan[kunciBaris(b)] ?? 0), 0)
}

// One item per line with a quantity above 0, in the order of the lines.
export function itemsRetur(baris, pilihan) {
  return (baris ?? [])
    .filter(b => (pilihan[kunciBaris(b)] ?? 0) > 0)
    .map(b => ({ id_produk: b.id_produk, id_satuan: b.id_satuan, jumlah: pilihan[kunciBaris(b)] }))
}

export const ALASAN_RETUR_MAX = 200

export const siapProses = (baris, pilihan, alasan) =>
  itemsRetur(baris, pilihan).length > 0 && String(alasan ?? '').trim().length >= 3
