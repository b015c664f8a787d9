// The settings form and list rules: the empty form, a row turned into the
// form, the form turned into the payload, the search, and display texts.

export const LEBAR_KERTAS = ['58mm', '80mm', 'A4', 'A5', 'Letter'].map(v => ({ title: v, value: v }))
export const TIPE_NOTA = [
  { title: 'Thermal (Struk)', value: 'thermal' },
  { title: 'Invoice (A4)', value: 'invoice' },
  { title: 'Mini (58mm)', value: 'mini' },
]
export const FORMAT_STRUK = [
  { title: '1 Baris — Hemat Kertas (Nama... Qty×Harga Total)', value: '1baris' },
  { title: '2 Baris — Lebih Jelas (Nama di atas, detail di bawah)', value: '2baris' },
]

const TEXT_FIELDS = ['nama_perusahaan', 'alamat', 'telepon', 'path_logo', 'path_kartu_member']
const PRINTER_FIELDS = ['printer_struk', 'printer_bluetooth', 'printer_invoice', 'printer_laporan']

export function emptyForm() {
  return {
    id_setting: null,
    id_cabang: null,
    nama_perusahaan: '',
    alamat: '',
    telepon: '',
    path_logo: '',
    path_kartu_member: '',
    lebar_kertas: '80mm',
    tipe_nota: 'thermal',
    format_struk: '2baris',
    printer_struk: '',
    printer_bluetooth: '',
    printer_invoice: '',
    printer_laporan: '',
  }
}

export function formFromRow(row) {
  const form = emptyForm()
  form.id_setting = row.id_setting ?? null
  form.id_cabang = row.id_cabang ?? null
  for (const f of [...TEXT_FIELDS, ...PRINTER_FIELDS]) form[f] = row[f] ?? ''
  form.lebar_kertas = row.lebar_kertas ?? '80mm'
  form.tipe_nota = row.tipe_nota ?? 'thermal'
  form.format_struk = row.format_struk ?? '2baris'
  return form
}

const orNull = v => (v === '' || v == null ? null : v)
const orEmpty = v => (v == null ? '' : v)

// Texts go as typed, untrimmed; the database refuses what it must.
export function payloadFromForm(form) {
  const cabang = form.id_cabang === '' || form.id_cabang == null ? null : Number(form.id_cabang)
  return {
    id_cabang: cabang === 0 || Number.isNaN(cabang) ? null : cabang,
    nama_perusahaan: orNull(form.nama_perusahaan),
    alamat: orNull(form.alamat),
    telepon: orEmpty(form.telepon),
    path_logo: orEmpty(form.path_logo),
    path_kartu_member: orEmpty(form.path_kartu_member),
    lebar_kertas: form.lebar_kertas || '80mm',
    tipe_nota: form.tipe_nota || 'thermal',
    printer_struk: orNull(form.printer_struk),
    printer_invoice: orNull(form.printer_invoice),
    printer_laporan: orNull(form.printer_laporan),
    format_struk: form.format_struk || '2baris',
    printer_bluetooth: orNull(form.printer_bluetooth),
  }
}

export function filterRows(rows, search) {
  const q = (search ?? '').toLowerCase()
  if (!q) return rows
  return rows.filter(r =>
    ['nama_perusahaan', 'alamat', 'telepon'].some(f => (r[f] ?? '').toLowerCase().includes(q)),
  )
}

const NOTA_LABEL = { thermal: 'Thermal', invoice: 'Invoice A4', mini: 'Mini 58mm' }
const NOTA_COLOR = { thermal: 'success', invoice: 'info', mini: 'warning' }

export function tipeNotaLabel(value) {
  if (!value) return '—'
  return NOTA_LABEL[value] ?? value
}

export const tipeNotaColor = value => NOTA_COLOR[value] ?? 'secondary'

const AVATAR_COLORS = ['primary', 'success', 'info', 'warning', 'error', 'secondary']

export function avatarColor(name) {
  if (!name) return 'secondary'
  return AVATAR_COLORS[name.charCodeAt(0) % 6]
}

export const formatAngka = n => new Intl.NumberFormat('id-ID').format(n ?? 0)
