// What the held-cart dialog shows of a row, and the question before a held
// cart replaces the cart on screen.

export const GANTI_KERANJANG = Object.freeze({
  title: 'Ganti Keranjang?',
  text: 'Keranjang saat ini akan diganti.',
  confirmText: 'Ya, Ganti',
  cancelText: 'Batal',
})

export const memberText = nama => (nama ? nama : 'UMUM')

const TIME = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit', hour12: false })

// The hour and minute of a stored local time ("2025-03-10 14:05:09" → "14.05").
export function waktuText(createdAt) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})/.exec(String(createdAt ?? ''))
  if (!m) return ''
  return TIME.format(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5])))
}
