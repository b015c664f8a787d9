// The receipt: a sale laid out as plain text of fixed-width lines, with the
// marks the printer's encoder reads (rules of "=" and "-", two leading spaces
// to centre, "TOTAL" in bold), and its printing on the shop's receipt printer.
// The counter and the sales history's reprint share it.
import { printStruk as printStrukCommand } from '@/settings/printService'
import { num } from './cart'

const MONEY = new Intl.NumberFormat('id-ID', { maximumFractionDigits: 3 })
const DATE = new Intl.DateTimeFormat('id-ID', { day: '2-digit', month: '2-digit', year: 'numeric' })
const TIME = new Intl.DateTimeFormat('id-ID', { hour: '2-digit', minute: '2-digit', hour12: false })

// Control characters would reach the printer as commands (a drawer kick, a
// cut): every text from a record is put on paper with them as spaces.
const plain = value => String(value ?? '').replace(/[\u0000-\u001f\u007f]/g, ' ')

export const money = value => `Rp ${MONEY.format(num(value))}`

export const paperWidth = setting => ((setting?.lebar_kertas || '80mm') === '58mm' ? 32 : 42)

// The sale time as "31/12/2024 14.05"; a stored "YYYY-MM-DD hh:mm:ss" is local time.
export function waktuText(waktu, now = () => new Date()) {
  let date = waktu ? new Date(String(waktu).replace(' ', 'T')) : now()
  if (Number.isNaN(date.getTime())) date = now()
  return `${DATE.format(date)} ${TIME.format(date)}`
}

const centred = text => `  ${plain(text).trim()}`

// Label and value across the width: the label cut with "." or padded.
export function twoColumn(label, value, width) {
  const v = plain(value)
  const room = width - v.length - 1
  let l = plain(label)
  if (room <= 1) l = '.'
  else if (l.length > room) l = `${l.slice(0, room - 1)}.`
  else l = l.padEnd(room, ' ')
  return `${l} ${v}`
}

function itemLines(line, width, format) {
  const nama = `${plain(line.nama_produk)}${line.is_promo_item === true ? ' (BONUS)' : ''}`
  const qty = num(line.qty)
  const out = []
  if (format === '1baris') {
    const tail = ` ${qty}x${money(line.harga_jual)} ${money(line.subtotal)}`
    const room = width - tail.length
    const name = nama.length > room ? `${nama.slice(0, Math.max(0, room - 1))}.` : nama.padEnd(room, ' ')
    out.push(`${name}${tail}`)
  } else {
    out.push(nama.length > width ? `${nama.slice(0, width - 2)}..` : nama)
    out.push(twoColumn(`  ${qty} x ${money(line.harga_jual)}`, money(line.subtotal), width))
  }
  if (line.promo_name && line.is_promo_item !== true) out.push(`  * ${plain(line.promo_name)}`)
  return out
}

// The receipt text of a sale; lines joined by "\n", none after the last.
export function buildStrukText(input, { now } = {}) {
  const setting = input.setting ?? {}
  const width = paperWidth(setting)
  const double = '='.repeat(width)
  const single = '-'.repeat(width)
  const shop = plain(setting.nama_perusahaan)
  const total = num(input.total)
  const totalDiskon = num(input.totalDiskon)
  const potonganPoint = num(input.potonganPoint)
  const pointDipakai = num(input.pointDipakai)
  const pointDidapat = num(input.pointDidapat)
  const kreditSisa = num(input.kreditSisa)
  const bayar = num(input.bayar)
  const lines = [double, centred(shop || 'TOKO SAYA')]

  const alamat = plain(setting.alamat)
  for (let i = 0; i < alamat.length; i += width - 4) lines.push(centred(alamat.slice(i, i + width - 4)))
  if (setting.telepon) lines.push(centred(`Telp: ${setting.telepon}`))
  lines.push(double)
  lines.push(twoColumn('No        :', input.kodeTransaksi || '-', width))
  lines.push(twoColumn('Kasir     :', input.cashierName || 'Kasir', width))
  lines.push(twoColumn('Waktu     :', waktuText(input.waktu, now), width))
  if (input.memberName) lines.push(twoColumn('Member    :', input.memberName, width))
  lines.push(single)
  for (const line of Array.isArray(input.cartSnapshot) ? input.cartSnapshot : []) {
    lines.push(...itemLines(line, width, setting.format_struk))
  }
  lines.push(single)
  if (totalDiskon > 0) {
    // The subtotal is before both discounts, so the printed figures add up.
    lines.push(twoColumn('Subtotal  :', money(total + totalDiskon + potonganPoint), width))
    lines.push(twoColumn('Diskon    :', `-${money(totalDiskon)}`, width))
    lines.push(single)
  }
  if (potonganPoint > 0) lines.push(twoColumn('Pot. Point:', `-${money(potonganPoint)}`, width))
  lines.push(twoColumn('TOTAL     :', money(total), width))
  if (kreditSisa > 0) {
    lines.push(twoColumn('Uang muka :', money(bayar), width))
    lines.push(twoColumn('SISA KREDIT:', money(kreditSisa), width))
    if (input.jatuhTempo) lines.push(twoColumn('Jatuh tempo:', input.jatuhTempo, width))
  } else {
    lines.push(twoColumn('Bayar     :', money(bayar), width))
    lines.push(twoColumn('Kembali   :', money(bayar - total), width))
  }
  if (pointDipakai > 0 || pointDidapat > 0) {
    lines.push(single)
    if (pointDipakai > 0) lines.push(twoColumn('Pt dipakai:', `${pointDipakai} pt`, width))
    if (pointDidapat > 0) lines.push(twoColumn('Pt didapat:', `+${pointDidapat} pt`, width))
  }
  lines.push(double)
  if (input.salinan === true) lines.push(centred('*** SALINAN ***'))
  lines.push(centred('Terima kasih sudah berbelanja!'))
  if (shop) lines.push(centred(shop))
  return lines.join('\n')
}

export const PRINTER_BELUM_DIATUR = 'Printer struk belum dikonfigurasi. Buka Pengaturan -> tab Printer.'
export const TEKS_KOSONG = 'Teks struk kosong.'

// One message from whatever a failed call gave.
export function errorText(error) {
  if (typeof error === 'string') return error
  if (error && typeof error.message === 'string' && error.message !== '') return error.message
  try {
    const json = JSON.stringify(error)
    if (json !== undefined) return json
  } catch {
    // not serialisable
  }
  return 'Unknown error'
}

// Prints a receipt text on the settings' receipt printer; resolves with the
// command's reply, fails with one message.
export async function printStruk({ setting, struktText }) {
  const printer = setting?.printer_struk
  if (!printer) throw new Error(PRINTER_BELUM_DIATUR)
  if (!struktText) throw new Error(TEKS_KOSONG)
  console.log('[usePrint] print_struk →', printer, '| lebar:', setting?.lebar_kertas)
  try {
    const reply = await printStrukCommand(printer, struktText, setting?.lebar_kertas || '80mm')
    console.log('[usePrint] OK:', reply)
    return reply
  } catch (e) {
    console.error('[usePrint] FAILED:', e)
    throw new Error(errorText(e))
  }
}

export function usePrint() {
  return { buildStrukText, printStruk }
}
