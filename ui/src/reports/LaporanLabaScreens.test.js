// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { buttonByText, inputByLabel, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'
import BiayaScreen from './BiayaScreen.vue'
import LabaKotorScreen from './LabaKotorScreen.vue'
import LabaRugiScreen from './LabaRugiScreen.vue'
import LaporanPenjualanDetailScreen from './LaporanPenjualanDetailScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), save: vi.fn() }))
vi.mock('@/shell/session', () => ({
  actorId: () => 1,
  useAuth: () => ({ userName: ref('Admin'), isAdmin: ref(true) }),
}))
vi.mock('vue3-apexcharts', () => ({ default: { name: 'ApexStub', props: ['series', 'options'], template: '<div class="apex-stub" />' } }))

const COMMON = { db_get_users: [], db_get_kategori_list: [] }

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  for (const name of ['penjualan-detail', 'laba-kotor', 'laba-rugi', 'biaya']) {
    window.localStorage.setItem(`laporan.${name}`, JSON.stringify({ preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28' }))
  }
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(screen, answers) {
  answerFrom(invoke, { ...COMMON, ...answers })
  wrapper = mountWithVuetify(screen, { global: { stubs: { RouterLink: { template: '<a><slot /></a>' } } } })
  await flushPromises()
}

const click = async selector => {
  document.querySelector(selector).click()
  await flushPromises()
}
const textOf = selector => document.querySelector(selector)?.textContent.replace(/\s+/g, ' ').trim()

const RINGKASAN_DETAIL = { total_qty_dasar: 3, total_penjualan: 15000, total_hpp: 9000, total_laba: 6000, potongan_point: 500, laba_kotor: 5500 }
const BARIS = {
  created_at: '2025-02-03 10:00:00',
  id_penjualan: 'INV-20250203-0001',
  status: 'selesai',
  nama_kasir: 'Admin',
  nama_member: null,
  kode_produk: 'K1',
  nama_produk: 'Kopi',
  nama_kategori: null,
  nama_satuan: 'PCS',
  jumlah: 3,
  qty_dasar: 3,
  harga_jual: 5000,
  subtotal: 15000,
  harga_beli: 3000,
  hpp: 9000,
  laba: 6000,
  is_bonus: false,
  hpp_estimasi: false,
}
const GRUP = { label: 'Kopi', kategori: null, qty_dasar: 3, penjualan: 15000, hpp: 9000, laba: 6000, margin: 40, rugi: false, bawah_modal: false }
const detailAnswer = total => args => ({
  ringkasan: RINGKASAN_DETAIL,
  baris: args.mode === 'baris' ? [BARIS] : [],
  grup: args.mode === 'baris' ? [] : [GRUP],
  total,
  hpp_estimasi_count: 0,
})

describe('sales-line detail screen', () => {
  it('shows the lines at once, 25 to a page', async () => {
    await open(LaporanPenjualanDetailScreen, { db_laporan_penjualan_detail: detailAnswer(26) })
    expect(callsOf(invoke, 'db_laporan_penjualan_detail')).toEqual([
      {
        actorId: 1,
        filter: expect.objectContaining({ date_start: '2025-02-01', date_end: '2025-02-28', hanya_bonus: null }),
        mode: 'baris',
        sortBy: 'waktu',
        sortDir: 'desc',
        page: 1,
        limit: 25,
      },
    ])
    expect(document.querySelectorAll('[data-test="baris-row"]')).toHaveLength(1)
    expect(document.body.textContent).not.toContain('Tidak ada data pada periode ini')
    expect(document.querySelectorAll('[data-test="pager"] .v-pagination__item')).toHaveLength(2)
  })

  it('shows no pager for exactly one page', async () => {
    await open(LaporanPenjualanDetailScreen, { db_laporan_penjualan_detail: detailAnswer(25) })
    expect(document.querySelector('[data-test="pager"]')).toBeNull()
  })

  it('switches mode from page 1, sorting groups by profit and lines by time, in the chosen direction', async () => {
    await open(LaporanPenjualanDetailScreen, { db_laporan_penjualan_detail: detailAnswer(60) })
    ;[...document.querySelectorAll('[data-test="pager"] button')].find(b => b.textContent.trim() === '2').click()
    await flushPromises()
    await click('[data-test="arah"]')
    await click('[data-test="mode-produk"]')
    await click('[data-test="mode-baris"]')
    const asked = callsOf(invoke, 'db_laporan_penjualan_detail').map(c => [c.mode, c.sortBy, c.sortDir, c.page])
    expect(asked).toEqual([
      ['baris', 'waktu', 'desc', 1],
      ['baris', 'waktu', 'desc', 2],
      ['baris', 'waktu', 'asc', 1],
      ['produk', 'laba', 'asc', 1],
      ['baris', 'waktu', 'asc', 1],
    ])
  })

  it('closes a product recap with the unallocated point discount and the gross profit', async () => {
    await open(LaporanPenjualanDetailScreen, { db_laporan_penjualan_detail: detailAnswer(1) })
    await click('[data-test="mode-produk"]')
    expect(document.querySelectorAll('[data-test="grup-row"]')).toHaveLength(1)
    const footer = [...document.querySelectorAll('[data-test="laba-footer"] tr')].map(tr =>
      [...tr.querySelectorAll('td')].map(td => td.textContent.trim()),
    )
    expect(footer).toEqual([
      ['Total laba semua baris', 'Rp 6.000', ''],
      ['Potongan point (tidak dialokasikan)', 'Rp -500', ''],
      ['Laba kotor', 'Rp 5.500', ''],
    ])
    expect(document.querySelector('[data-test="laba-footer"] td').getAttribute('colspan')).toBe('5')
  })
})

const RINGKASAN = {
  jumlah_transaksi: 2,
  total_item: 2,
  penjualan_kotor: 20000,
  diskon_promo: 0,
  potongan_point: 500,
  penjualan_bersih: 19500,
  hpp: 12000,
  laba_kotor: 7500,
  margin_kotor: 38.5,
  rata_rata: 9750,
  hpp_estimasi_count: 0,
  void_jumlah: 0,
  void_total: 0,
  retur_jumlah: 0,
  retur_total: 0,
  retur_hpp: 0,
  tanpa_alokasi_point: false,
  konsisten: true,
}

describe('gross-profit screen', () => {
  const rows = [
    { ...GRUP, label: '2025-02-03', laba: 8000, bawah_modal: true },
    { ...GRUP, label: '2025-02-04', laba: -500, rugi: true },
  ]

  it('warns of losing rows and closes with the point discount as a minus', async () => {
    await open(LabaKotorScreen, {
      db_laporan_laba_kotor: { ringkasan: RINGKASAN, pembanding: null, rows, hpp_estimasi_count: 0 },
    })
    expect(callsOf(invoke, 'db_laporan_laba_kotor')).toEqual([
      { actorId: 1, filter: expect.objectContaining({ date_start: '2025-02-01' }), groupBy: 'hari', bandingkan: true },
    ])
    expect(textOf('[data-test="peringatan-rugi"]')).toBe('1 baris merugi. 1 baris pernah dijual di bawah harga beli.')
    expect(textOf('[data-test="footer-point"]')).toBe('Rp -500')
    expect(textOf('[data-test="footer-laba-kotor"]')).toBe('Rp 7.500')
    await click('[data-test="grouping-produk"]')
    expect(callsOf(invoke, 'db_laporan_laba_kotor').at(-1).groupBy).toBe('produk')
  })

  it('shows only the answer of the last change when an older one comes late', async () => {
    let lepas
    const lama = new Promise(resolve => (lepas = resolve))
    const answerOf = label => ({ ringkasan: RINGKASAN, pembanding: null, rows: [{ ...GRUP, label }], hpp_estimasi_count: 0 })
    await open(LabaKotorScreen, {
      db_laporan_laba_kotor: args => (args.groupBy === 'hari' ? lama : answerOf('Per produk')),
    })
    await click('[data-test="grouping-produk"]')
    lepas(answerOf('Per hari'))
    await flushPromises()
    expect([...document.querySelectorAll('[data-test="grup-row"] td:first-child')].map(td => td.textContent.trim())).toEqual([
      'Per produk',
    ])
  })

  it('shows no point discount when a category filter leaves it unallocated', async () => {
    await open(LabaKotorScreen, {
      db_laporan_laba_kotor: { ringkasan: { ...RINGKASAN, tanpa_alokasi_point: true }, pembanding: null, rows, hpp_estimasi_count: 0 },
    })
    expect(textOf('[data-test="footer-point"]')).toBe('Rp 0')
    expect(document.body.textContent).toContain('potongan point struk tidak dialokasikan.')
  })
})

const LABA_RUGI_BARIS = {
  penjualan_kotor: 20000,
  diskon_promo: 0,
  potongan_point: 500,
  penjualan_bersih: 19500,
  hpp: 12000,
  laba_kotor: 7500,
  biaya_per_kategori: [{ kategori: 'Listrik', total: 3000 }],
  total_biaya: 3000,
  kerugian_stok: 1000,
  laba_bersih: 4500,
  margin_kotor: 38.5,
  margin_bersih: 23.1,
  hpp_estimasi_count: 0,
  konsisten: true,
}
const labaRugiAnswer = args => ({
  date_start: args.filter.date_start,
  date_end: args.filter.date_end,
  baris: { ...LABA_RUGI_BARIS, laba_bersih: args.sertakanKerugianStok ? 3500 : 4500 },
  pembanding: args.bandingkan ? { ...LABA_RUGI_BARIS, biaya_per_kategori: [] } : null,
  pembanding_start: args.bandingkan ? '2025-01-04' : null,
  pembanding_end: args.bandingkan ? '2025-01-31' : null,
})

describe('profit-and-loss screen', () => {
  const period = (dateStart, dateEnd) =>
    window.localStorage.setItem('laporan.laba-rugi', JSON.stringify({ preset: 'kustom', dateStart, dateEnd }))
  const labels = () => [...document.querySelectorAll('[data-test="statement-row"] td:first-child')].map(td => td.textContent.trim())

  it('adds one call per month without comparison for a period over 31 days', async () => {
    period('2024-01-15', '2024-02-15')
    await open(LabaRugiScreen, { db_laporan_laba_rugi: labaRugiAnswer })
    const calls = callsOf(invoke, 'db_laporan_laba_rugi').map(c => [c.filter.date_start, c.filter.date_end, c.bandingkan])
    expect(calls).toEqual([
      ['2024-01-15', '2024-02-15', true],
      ['2024-01-15', '2024-01-31', false],
      ['2024-02-01', '2024-02-15', false],
    ])
    expect(textOf('[data-test="laporan-chart"]')).toContain('Laba kotor vs laba bersih per bulan')
  })

  it('shows the refusal of a monthly call beside the statement', async () => {
    period('2024-01-15', '2024-02-15')
    await open(LabaRugiScreen, {
      db_laporan_laba_rugi: args => {
        if (!args.bandingkan) throw 'Rentang maksimal 366 hari'
        return labaRugiAnswer(args)
      },
    })
    expect(textOf('[data-test="laporan-error"]')).toBe('Rentang maksimal 366 hari')
    expect(labels()).toContain('LABA BERSIH')
    expect(document.querySelector('[data-test="laporan-chart"]')).toBeNull()
  })

  it('asks no months for 31 days', async () => {
    period('2024-01-15', '2024-02-14')
    await open(LabaRugiScreen, { db_laporan_laba_rugi: labaRugiAnswer })
    expect(callsOf(invoke, 'db_laporan_laba_rugi')).toHaveLength(1)
    expect(document.querySelector('[data-test="laporan-chart"]')).toBeNull()
  })

  it('shows the stock loss row only while its switch is on, and "-" for a category new this period', async () => {
    await open(LabaRugiScreen, { db_laporan_laba_rugi: labaRugiAnswer })
    expect(labels()).not.toContain('(\u2212) Kerugian Stok (perkiraan)')
    const listrik = [...document.querySelectorAll('[data-test="statement-row"]')].find(tr => tr.textContent.includes('Listrik'))
    expect([...listrik.querySelectorAll('td')].map(td => td.textContent.trim())).toEqual(['Listrik', 'Rp 3.000', '', '-', '-'])

    await click('[data-test="kerugian-stok"] input')
    expect(callsOf(invoke, 'db_laporan_laba_rugi').at(-1).sertakanKerugianStok).toBe(true)
    expect(labels()).toContain('(\u2212) Kerugian Stok (perkiraan)')

    await click('[data-test="kerugian-stok"] input')
    expect(callsOf(invoke, 'db_laporan_laba_rugi').at(-1).sertakanKerugianStok).toBe(false)
    expect(labels()).not.toContain('(\u2212) Kerugian Stok (perkiraan)')
  })
})

const BIAYA_ROWS = [
  { id_pengeluaran: 2, tanggal: '2025-02-05', kategori: 'Listrik', keterangan: 'PLN', jumlah: 300000, nama_user: 'Admin', status: 'aktif', void_reason: null },
  { id_pengeluaran: 1, tanggal: '2025-02-02', kategori: 'Sewa', keterangan: 'Ruko', jumlah: 1000000, nama_user: null, status: 'void', void_reason: 'Salah input' },
]

describe('expense screen', () => {
  const answers = (extra = {}) => ({
    db_get_biaya_paginated: { data: BIAYA_ROWS, total: 41, total_nominal: 300000 },
    db_get_kategori_biaya: ['Listrik', 'Sewa'],
    ...extra,
  })

  it('lists a period with its active total, and a voided row dimmed with its reason and no actions', async () => {
    await open(BiayaScreen, answers())
    expect(callsOf(invoke, 'db_get_biaya_paginated')).toEqual([
      { actorId: 1, dateStart: '2025-02-01', dateEnd: '2025-02-28', kategori: null, status: 'selesai', page: 1, limit: 20 },
    ])
    expect(textOf('[data-test="biaya-total"]')).toBe('Total biaya aktif: Rp 300.000 (41 data)')
    const [aktif, batal] = document.querySelectorAll('[data-test="biaya-row"]')
    expect(aktif.querySelectorAll('button')).toHaveLength(2)
    expect(batal.classList.contains('text-disabled')).toBe(true)
    expect(batal.querySelectorAll('button')).toHaveLength(0)
    expect(batal.querySelector('[data-test="void-reason"]').textContent).toBe('Void: Salah input')
    expect(batal.querySelectorAll('td')[4].textContent).toBe('-')
    expect(document.querySelectorAll('[data-test="pager"] .v-pagination__item')).toHaveLength(3)
  })

  it('refuses an empty or zero amount and one that is no figure, and sends 1.500 as 1500', async () => {
    await open(BiayaScreen, answers({ db_create_biaya: 9 }))
    await click('[data-test="tambah-biaya"]')
    await typeInto('Keterangan', 'Galon')
    for (const typed of ['', '0']) {
      await typeInto('Jumlah (Rp)', typed)
      buttonByText('Simpan').click()
      await flushPromises()
      expect(textOf('[data-test="form-error"]')).toBe('Jumlah harus lebih dari 0')
    }
    // A point is the thousands mark: "0.4" and "1500.6" are no figures, and the
    // field says so.
    for (const typed of ['0.4', '1500.6']) {
      await typeInto('Jumlah (Rp)', typed)
      expect(inputByLabel('Jumlah (Rp)').value).toBe(typed)
      expect(textOf('[data-test="biaya-form"]')).toContain('Angka tidak valid')
      buttonByText('Simpan').click()
      await flushPromises()
      expect(textOf('[data-test="form-error"]')).toBeTruthy()
    }
    expect(callsOf(invoke, 'db_create_biaya')).toHaveLength(0)

    await typeInto('Jumlah (Rp)', '1.500')
    expect(textOf('[data-test="biaya-form"]')).not.toContain('Angka tidak valid')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_create_biaya')).toEqual([
      { actorId: 1, data: { tanggal: expect.stringMatching(/^\d{4}-\d{2}-\d{2}$/), kategori: 'Lain-lain', keterangan: 'Galon', jumlah: 1500 } },
    ])
    expect(useToast().state.text).toBe('Biaya disimpan')
    expect(callsOf(invoke, 'db_get_biaya_paginated')).toHaveLength(2)
    expect(callsOf(invoke, 'db_get_kategori_biaya')).toHaveLength(2)
  })

  it('keeps the form open with the refusal of the command', async () => {
    await open(BiayaScreen, answers({ db_create_biaya: new Error('Keterangan wajib diisi') }))
    await click('[data-test="tambah-biaya"]')
    await typeInto('Jumlah (Rp)', '5000')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(textOf('[data-test="form-error"]')).toBe('Keterangan wajib diisi')
    expect(document.querySelector('[data-test="biaya-form"]')).not.toBeNull()
    expect(callsOf(invoke, 'db_get_biaya_paginated')).toHaveLength(1)
  })

  it('edits a row by its id and voids it with the reason as typed', async () => {
    await open(BiayaScreen, answers({ db_update_biaya: null, db_void_biaya: null }))
    await click('[data-test="edit-biaya"]')
    expect(document.querySelector('[data-test="biaya-form"]').textContent).toContain('Edit biaya')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_update_biaya')).toEqual([
      { actorId: 1, id: 2, data: { tanggal: '2025-02-05', kategori: 'Listrik', keterangan: 'PLN', jumlah: 300000 } },
    ])

    await click('[data-test="void-biaya"]')
    expect(textOf('[data-test="void-kalimat"]')).toBe('Listrik — PLN (Rp 300.000) tidak akan dihitung lagi di laporan.')
    await typeInto('Alasan void', 'Dobel')
    buttonByText('Void').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_void_biaya')).toEqual([{ actorId: 1, id: 2, alasan: 'Dobel' }])
    expect(useToast().state.text).toBe('Biaya di-void')
  })
})
