// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { deferred } from '@/testing/deferred'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import NotaDialog from './NotaDialog.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const ROW = {
  id_penjualan: 'INV-20250310-0007',
  total_item: 1,
  total_harga: 30000,
  diskon: 0,
  bayar: 10000,
  diterima: 0,
  kembalian: -30000,
  status: 'void',
  nama_kasir: 'Sari',
  created_at: '2025-03-10 14:05:09',
}
const DETAIL = {
  kode_transaksi: ROW.id_penjualan,
  id_member: null,
  nama_member: '',
  kode_member: '',
  status: 'void',
  potongan_point: 0,
  point_digunakan: 0,
  items: [{ id_detail: 1, nama_produk: 'Apel', nama_satuan: 'PAK', harga_jual: 15000.0, subtotal: 30000.0, jumlah: 2 }],
}
const SETTING = { nama_perusahaan: 'Toko Maju', lebar_kertas: '58mm', format_struk: '2baris', printer_struk: 'EPSON', printer_bluetooth: '' }

let wrapper
beforeEach(() => vi.clearAllMocks())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(answers = {}, penjualan = ROW) {
  answerFrom(invoke, { db_get_penjualan_detail_full: DETAIL, db_get_all_settings: [SETTING], print_struk: 'ok', ...answers })
  wrapper = mountWithVuetify(NotaDialog, { props: { modelValue: true, penjualan } })
  await flushPromises()
}

const button = name => document.querySelector(`[data-test="${name}"]`)

describe('NotaDialog', () => {
  it('shows the copy of the note and prints it as a receipt copy', async () => {
    const success = vi.spyOn(useToast(), 'success')
    await open()
    expect(callsOf(invoke, 'db_get_penjualan_detail_full')).toEqual([{ idPenjualan: ROW.id_penjualan }])
    const note = document.querySelector('[data-test="nota-area"]').textContent
    expect(note).toContain('NOTA PENJUALAN (SALINAN)')
    expect(note).toContain('2025-03-10 14:05:09')
    expect(note).toContain('Pelanggan: Umum')
    expect(note).toContain(' · VOID')
    expect(note).toContain('Apel (PAK)')
    expect(note).toMatch(/Kembali\s*Rp 0/)
    button('cetak-usb').click()
    await flushPromises()
    const [call] = callsOf(invoke, 'print_struk')
    expect(call.printerName).toBe('EPSON')
    expect(call.lebarKertas).toBe('58mm')
    expect(call.strukText).toContain('  *** SALINAN ***')
    expect(call.strukText).toContain('10/03/2025 14.05')
    expect(call.strukText).toContain('Bayar')
    expect(call.strukText).not.toContain('Pt didapat')
    expect(success).toHaveBeenCalledWith('Struk dicetak ulang')
    // No Bluetooth printer set: the button stays off.
    expect(button('cetak-bluetooth').disabled).toBe(true)
  })

  it('keeps the receipt printer button off without a receipt printer', async () => {
    await open({ db_get_all_settings: [{ ...SETTING, printer_struk: '' }] })
    expect(button('cetak-usb').disabled).toBe(true)
    expect(button('cetak-a4').disabled).toBe(false)
  })

  it('shows a failed read and keeps the print buttons off', async () => {
    await open({ db_get_penjualan_detail_full: new Error('Transaksi #INV-X tidak ditemukan') })
    expect(document.querySelector('[data-test="nota-error"]').textContent).toContain('Transaksi #INV-X tidak ditemukan')
    expect(button('cetak-usb').disabled).toBe(true)
    expect(button('cetak-a4').disabled).toBe(true)
  })

  it('shows a print failure as an error notice', async () => {
    const error = vi.spyOn(useToast(), 'error')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await open({ print_struk: new Error('Printer EPSON tidak ditemukan') })
    button('cetak-usb').click()
    await flushPromises()
    expect(error).toHaveBeenCalledWith('Printer EPSON tidak ditemukan')
  })

  it('drops the detail of a sale no longer shown', async () => {
    const first = deferred()
    await open({ db_get_penjualan_detail_full: ({ idPenjualan }) => (idPenjualan === 'INV-A' ? first.promise : DETAIL) }, {
      ...ROW,
      id_penjualan: 'INV-A',
    })
    await wrapper.setProps({ penjualan: ROW })
    await flushPromises()
    first.resolve({ ...DETAIL, items: [] })
    await flushPromises()
    expect(document.querySelector('[data-test="nota-area"]').textContent).toContain('Apel (PAK)')
  })
})
