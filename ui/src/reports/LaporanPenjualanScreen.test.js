// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke, save } from '@/shell/bridge'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import { useToast } from '@/shell/notifications'
import LaporanPenjualanScreen from './LaporanPenjualanScreen.vue'
import { chartGrouping, kpiPenjualan } from './laporanPenjualan'
import { pageCount } from '@/utils/paging'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), save: vi.fn() }))
vi.mock('@/shell/session', () => ({
  actorId: () => 1,
  useAuth: () => ({ userName: ref('Admin'), isAdmin: ref(true) }),
}))
vi.mock('vue3-apexcharts', () => ({ default: { name: 'ApexStub', props: ['series', 'options'], template: '<div class="apex-stub" />' } }))

const RINGKASAN = {
  jumlah_transaksi: 1,
  total_item: 2,
  penjualan_kotor: 5000,
  diskon_promo: 0,
  potongan_point: 500,
  penjualan_bersih: 4500,
  hpp: 2000,
  laba_kotor: 2500,
  margin_kotor: 55.6,
  rata_rata: 4500,
  hpp_estimasi_count: 0,
  void_jumlah: 1,
  void_total: 5000,
  retur_jumlah: 1,
  retur_total: 5000,
  retur_hpp: 3000,
  tanpa_alokasi_point: false,
  konsisten: true,
}
const S1 = {
  id_penjualan: 'INV-20250203-0001',
  created_at: '2025-02-03 10:00:00',
  nama_kasir: 'Admin',
  nama_member: null,
  total_item: 2,
  penjualan_kotor: 10000,
  diskon_promo: 0,
  potongan_point: 500,
  penjualan_bersih: 9500,
  status: 'selesai',
}
const LAPORAN = { ringkasan: RINGKASAN, rekap: [], data: [S1], total: 1 }

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  window.localStorage.setItem(
    'laporan.penjualan',
    JSON.stringify({ preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28' }),
  )
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(answers) {
  answerFrom(invoke, { db_get_users: [], db_laporan_penjualan: LAPORAN, ...answers })
  wrapper = mountWithVuetify(LaporanPenjualanScreen)
  await flushPromises()
}

describe('sales report screen', () => {
  it('asks once for a period it charts by day, with the window, the page size and the chart grouping', async () => {
    const chart = [
      { label: '2025-02-01', jumlah_transaksi: 0, penjualan_bersih: 0 },
      { label: '2025-02-02', jumlah_transaksi: 1, penjualan_bersih: 9500 },
    ]
    await open({ db_laporan_penjualan: { ...LAPORAN, rekap_grafik: chart } })
    const calls = callsOf(invoke, 'db_laporan_penjualan')
    expect(calls).toHaveLength(1) // the answer carries the chart's per-day recap
    expect(calls[0]).toMatchObject({ actorId: 1, groupBy: 'transaksi', page: 1, limit: 20, chartBy: 'hari' })
    expect(calls[0].filter).toMatchObject({ date_start: '2025-02-01', date_end: '2025-02-28', status: 'selesai' })
    expect(wrapper.vm.$.setupState.chartRows).toEqual(chart)
    expect(document.body.textContent).toContain('Daftar transaksi (1)')
  })

  it('charts a long period by month from the same single call', async () => {
    window.localStorage.setItem(
      'laporan.penjualan',
      JSON.stringify({ preset: 'kustom', dateStart: '2025-01-01', dateEnd: '2025-06-30' }),
    )
    await open({ db_laporan_penjualan: { ...LAPORAN, rekap_grafik: [{ label: '2025-01', penjualan_bersih: 7 }] } })
    const calls = callsOf(invoke, 'db_laporan_penjualan')
    expect(calls).toHaveLength(1)
    expect(calls[0]).toMatchObject({ groupBy: 'transaksi', chartBy: 'bulan' })
    expect(wrapper.vm.$.setupState.chartRows).toEqual([{ label: '2025-01', penjualan_bersih: 7 }])
  })

  it('shows the detail of a clicked sale, "Umum" for a sale without member', async () => {
    await open({
      db_get_penjualan_detail_full: {
        nama_member: '',
        items: [{ nama_produk: 'Kopi', nama_satuan: 'PCS', jumlah: 2, harga_jual: 5000, subtotal: 10000 }],
      },
    })
    document.querySelector('[data-test="transaksi-row"]').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_get_penjualan_detail_full')).toEqual([{ idPenjualan: 'INV-20250203-0001' }])
    const dialog = document.querySelector('[data-test="detail-dialog"]')
    expect(dialog.querySelector('[data-test="detail-subtitle"]').textContent.trim()).toBe(
      '2025-02-03 10:00:00 · Admin · Umum',
    )
    expect(dialog.querySelector('[data-test="detail-item"]').textContent).toContain('Rp 10.000')
    expect(dialog.querySelector('[data-test="detail-point"]').textContent).toContain('Rp 500')
    expect(dialog.querySelector('[data-test="detail-total"]').textContent).toBe('Total: Rp 9.500')
    buttonByText('Tutup').click()
    await flushPromises()
  })

  it('closes the dialog and shows the text when the detail cannot be read', async () => {
    await open({ db_get_penjualan_detail_full: new Error('Transaksi tidak ditemukan') })
    document.querySelector('[data-test="transaksi-row"]').click()
    await flushPromises()
    expect(document.querySelector('[data-test="laporan-error"]').textContent).toContain('Transaksi tidak ditemukan')
    expect(wrapper.vm.$.setupState.dialog).toBe(false)
  })

  it('exports through the save dialog and sends nothing when it is cancelled', async () => {
    await open({ db_export_laporan_csv: args => ({ path: args.path, rows: 1234 }) })
    save.mockResolvedValueOnce(null)
    document.querySelector('[data-test="export-csv"]').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_export_laporan_csv')).toHaveLength(0)
    expect(save).toHaveBeenCalledWith({
      defaultPath: 'laporan-penjualan-2025-02-01_2025-02-28.csv',
      title: 'Simpan laporan CSV',
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    })
    save.mockResolvedValueOnce('/tmp/lap.csv')
    document.querySelector('[data-test="export-csv"]').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_export_laporan_csv')).toEqual([
      {
        actorId: 1,
        jenis: 'penjualan',
        filter: expect.objectContaining({ date_start: '2025-02-01', date_end: '2025-02-28' }),
        mode: null,
        sertakanKerugianStok: false,
        path: '/tmp/lap.csv',
      },
    ])
    expect(useToast().state.text).toBe('1.234 baris diekspor ke /tmp/lap.csv')
  })
})

describe('sales report figures', () => {
  it('charts up to 62 days per day and counts at least one page', () => {
    expect(chartGrouping('2025-01-01', '2025-03-03')).toBe('hari')
    expect(chartGrouping('2025-01-01', '2025-03-04')).toBe('bulan')
    expect([pageCount(0, 20), pageCount(20, 20), pageCount(21, 20)]).toEqual([1, 1, 2])
  })

  it('writes the returns and voids cards with their counts', () => {
    const cards = kpiPenjualan(RINGKASAN).map(k => `${k.label}: ${k.format(k.value)}`)
    expect(cards).toContain('Retur penjualan: Rp 5.000 (1 retur)')
    expect(cards).toContain('Transaksi void: 1 (Rp 5.000)')
    expect(cards).toContain('Penjualan bersih: Rp 4.500')
  })
})
