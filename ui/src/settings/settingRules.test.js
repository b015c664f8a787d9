import { describe, expect, it } from 'vitest'
import {
  avatarColor,
  emptyForm,
  filterRows,
  formatAngka,
  formFromRow,
  payloadFromForm,
  tipeNotaColor,
  tipeNotaLabel,
} from './settingRules'

const setupRow = {
  id_setting: 1,
  id_cabang: null,
  nama_perusahaan: 'Toko Maju',
  alamat: null,
  telepon: '',
  path_logo: '',
  path_kartu_member: '',
  lebar_kertas: '80mm',
  tipe_nota: 'thermal',
  printer_struk: null,
  printer_invoice: null,
  printer_laporan: null,
  printer_bluetooth: null,
  format_struk: '2baris',
  created_at: '2024-01-01 08:00:00',
  updated_at: '2024-01-01 08:00:00',
}

describe('the settings payload', () => {
  it('saves the setup row back with empty texts and nulls as the columns want them', () => {
    expect(payloadFromForm(formFromRow(setupRow))).toEqual({
      id_cabang: null,
      nama_perusahaan: 'Toko Maju',
      alamat: null,
      telepon: '',
      path_logo: '',
      path_kartu_member: '',
      lebar_kertas: '80mm',
      tipe_nota: 'thermal',
      printer_struk: null,
      printer_invoice: null,
      printer_laporan: null,
      format_struk: '2baris',
      printer_bluetooth: null,
    })
  })

  it('keeps the field order the command reads, ending with the receipt format and the Bluetooth port', () => {
    expect(Object.keys(payloadFromForm(emptyForm())).slice(-2)).toEqual(['format_struk', 'printer_bluetooth'])
  })

  it.each([
    ['', null],
    [0, null],
    ['0', null],
    ['3', 3],
    [2, 2],
    [-1, -1],
  ])('sends branch %j as %j', (input, sent) => {
    expect(payloadFromForm({ ...emptyForm(), id_cabang: input }).id_cabang).toBe(sent)
  })

  it('sends texts untrimmed, an empty name as null and cleared printers as null', () => {
    const p = payloadFromForm({
      ...emptyForm(),
      nama_perusahaan: '  Toko  ',
      printer_struk: 'Kasir',
      printer_bluetooth: '',
      lebar_kertas: '',
    })
    expect(p.nama_perusahaan).toBe('  Toko  ')
    expect(p.printer_struk).toBe('Kasir')
    expect(p.printer_bluetooth).toBeNull()
    expect(p.lebar_kertas).toBe('80mm')
    expect(payloadFromForm(emptyForm()).nama_perusahaan).toBeNull()
  })

  it('fills the form from a row with the defaults for nulls', () => {
    const form = formFromRow({ ...setupRow, lebar_kertas: null, tipe_nota: null, format_struk: null, alamat: null })
    expect(form).toMatchObject({ lebar_kertas: '80mm', tipe_nota: 'thermal', format_struk: '2baris', alamat: '' })
  })
})

describe('the list', () => {
  const rows = [
    { nama_perusahaan: 'Toko Maju', alamat: 'Jl. Melati', telepon: '0812' },
    { nama_perusahaan: 'Cabang Dua', alamat: null, telepon: '0813' },
  ]
  it('finds rows by name, address or phone regardless of case', () => {
    expect(filterRows(rows, 'MELATI')).toEqual([rows[0]])
    expect(filterRows(rows, 'cabang')).toEqual([rows[1]])
    expect(filterRows(rows, '0813')).toEqual([rows[1]])
    expect(filterRows(rows, '')).toBe(rows)
    expect(filterRows(rows, 'tidak ada')).toEqual([])
  })

  it('labels and colours receipt types and avatars', () => {
    expect([tipeNotaLabel('thermal'), tipeNotaLabel('invoice'), tipeNotaLabel('mini')]).toEqual([
      'Thermal',
      'Invoice A4',
      'Mini 58mm',
    ])
    expect([tipeNotaLabel('lain'), tipeNotaLabel(''), tipeNotaLabel(null)]).toEqual(['lain', '—', '—'])
    expect([tipeNotaColor('thermal'), tipeNotaColor('invoice'), tipeNotaColor('mini'), tipeNotaColor('x')]).toEqual([
      'success',
      'info',
      'warning',
      'secondary',
    ])
    // "T" is 84: 84 % 6 = 0.
    expect([avatarColor('Toko'), avatarColor('U'), avatarColor(''), avatarColor(null)]).toEqual([
      'primary',
      'success',
      'secondary',
      'secondary',
    ])
  })

  it('groups numbers the Indonesian way', () => {
    expect(formatAngka(1234567)).toBe('1.234.567')
    expect(formatAngka(-5)).toBe('-5')
    expect(formatAngka(undefined)).toBe('0')
  })
})
