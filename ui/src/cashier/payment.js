// The payment of a sale at the counter: the figures the dialog shows, the
// quick-cash amounts, the records sent to post or to save an edit, and the
// texts shown after them.
import { formatAngka } from '@/utils/format'
import { mapItems } from './transaksiService'
import { num } from './cart'

export const PRINT_MODE_KEY = 'pos_kasir_printer_mode'
export const PRINT_MODES = ['none', 'usb', 'bluetooth']

export function readPrintMode(storage) {
  try {
    const mode = storage.getItem(PRINT_MODE_KEY)
    return PRINT_MODES.includes(mode) ? mode : 'usb'
  } catch {
    return 'usb'
  }
}

export function writePrintMode(storage, mode) {
  try {
    storage.setItem(PRINT_MODE_KEY, mode)
  } catch {
    // blocked storage: the choice lasts for this page
  }
}

// 50,000, 100,000 and the total rounded up to 50,000 and to 100,000: those
// not below the total, without repeats, at most four.
export function quickCash(total) {
  const t = num(total)
  const values = [50_000, 100_000, Math.ceil(t / 50_000) * 50_000, Math.ceil(t / 100_000) * 100_000]
  return [...new Set(values)].filter(v => v >= t).slice(0, 4)
}

// What the dialog derives from the amount paid, the total and the credit choice.
export function paymentFigures({ bayar, total, kredit, member, jatuhTempo }) {
  const paid = num(bayar)
  const kembalian = paid - num(total)
  const kreditSisa = Math.max(0, num(total) - paid)
  const kreditValid = Boolean(kredit) && Boolean(member?.id_member) && Boolean(jatuhTempo) && paid < num(total)
  // An amount field showing a refusal (its figure NaN) pays nothing.
  const readable = !Number.isNaN(Number(bayar))
  const canPay = readable && (kredit ? kreditValid : paid >= num(total))
  return { kembalian, kreditSisa, kreditValid, canPay }
}

export function printerLine(mode, setting) {
  if (mode === 'usb') {
    return setting?.printer_struk ? `Printer USB: ${setting.printer_struk}` : 'Printer USB belum dikonfigurasi di Pengaturan'
  }
  if (mode === 'bluetooth') {
    return setting?.printer_bluetooth
      ? `Printer BT: ${setting.printer_bluetooth}`
      : 'Printer Bluetooth belum dikonfigurasi di Pengaturan'
  }
  return ''
}

export const postLabel = mode => ({ none: 'Simpan', usb: 'Simpan & Cetak', bluetooth: 'Simpan & Cetak BT' })[mode] ?? 'Simpan'

export const printerMissing = (mode, setting) =>
  (mode === 'usb' && !setting?.printer_struk) || (mode === 'bluetooth' && !setting?.printer_bluetooth)

export function checkoutInput({ actorId, member, total, diskon, bayar, kredit, jatuhTempo, pointDigunakan, potonganPoint, cart }) {
  return {
    actor_id: actorId,
    id_member: member?.id_member ?? null,
    total_harga: total,
    diskon,
    bayar: num(bayar),
    diterima: num(bayar),
    kredit: Boolean(kredit),
    jatuh_tempo: kredit ? jatuhTempo : null,
    point_digunakan: num(pointDigunakan),
    potongan_point: num(potonganPoint),
    items: mapItems(cart),
  }
}

export function updateInput({ actorId, idPenjualan, member, total, diskon, bayar, cart }) {
  return {
    actor_id: actorId,
    id_penjualan: idPenjualan,
    id_member: member?.id_member ?? null,
    total_harga: total,
    diskon,
    bayar: num(bayar),
    diterima: num(bayar),
    items: mapItems(cart),
  }
}

const warningsOf = answer => (Array.isArray(answer?.warnings) ? answer.warnings.filter(w => w !== '') : [])

// The notice after a posting, and its colour.
export function postedNotice(answer, { kreditSisa, kembalian }) {
  let text = 'Transaksi berhasil! '
  text += kreditSisa > 0 ? `Piutang: Rp ${formatAngka(kreditSisa)}` : `Kembalian: Rp ${formatAngka(kembalian)}`
  const points = num(answer?.point_didapat)
  if (points > 0) text += ` | +${points} pt`
  const warnings = warningsOf(answer)
  if (warnings.length > 0) text += ` ⚠ ${warnings.join(' | ')}`
  return { text, color: warnings.length > 0 ? 'warning' : 'success' }
}

export function savedEditNotice(answer) {
  const warnings = warningsOf(answer)
  return {
    text: `Transaksi berhasil diperbarui!${warnings.length > 0 ? ` ⚠ ${warnings.join(' | ')}` : ''}`,
    color: warnings.length > 0 ? 'warning' : 'success',
  }
}
