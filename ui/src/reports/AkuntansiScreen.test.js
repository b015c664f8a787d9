// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { deferred } from '@/testing/deferred'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import AkuntansiScreen from './AkuntansiScreen.vue'
import { neracaSaldoTampil } from './akuntansi'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), save: vi.fn() }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))
vi.mock('@/shell/session', () => ({
  actorId: () => 1,
  useAuth: () => ({ userName: ref('Admin'), isAdmin: ref(true) }),
}))

const AKUN = [
  { kode: '1100', nama: 'Kas', tipe: 'aset' },
  { kode: '4100', nama: 'Penjualan', tipe: 'pendapatan' },
]
const saldo = (kode, nama, debit, kredit) => ({ kode, nama, tipe: 'aset', debit, kredit, saldo: debit - kredit })
// The report fixture's trial balance at the end of February, zero rows included.
const NERACA_SALDO = {
  per_tanggal: '2025-02-28',
  rows: [
    saldo('1100', 'Kas', 9500, 6480),
    saldo('1200', 'Piutang Usaha', 0, 0),
    saldo('1300', 'Persediaan', 3480, 14000),
    saldo('2100', 'Hutang Usaha', 380, 380),
    saldo('4100', 'Penjualan', 0, 9500),
    saldo('4200', 'Retur Penjualan', 5000, 0),
    saldo('5100', 'Harga Pokok Penjualan', 5000, 3000),
    saldo('5200', 'Selisih Persediaan', 9000, 0),
    saldo('6200', 'Beban Sewa', 1000, 0),
  ],
  total_debit: 33360,
  total_kredit: 33360,
}
const jurnal = total => ({
  data: [
    {
      tanggal: '2025-02-03 10:00:00',
      ref_no: 'INV-20250203-0001',
      sumber: 'penjualan',
      keterangan: 'Penjualan',
      kode_akun: '4100',
      nama_akun: 'Penjualan',
      debit: 0,
      kredit: 9500,
    },
  ],
  total,
  total_debit: 9500,
  total_kredit: 9500,
})

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  window.localStorage.setItem(
    'laporan.akuntansi',
    JSON.stringify({ preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28' }),
  )
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

// The ledger command over `rows`: the page asked of them, their count and
// the period's balances.
const ledger =
  (rows, head = {}) =>
  ({ page, limit }) => ({
    akun: { kode: '1100', nama: 'Kas', tipe: 'aset' },
    saldo_awal: 1000,
    rows: rows.slice((page - 1) * limit, page * limit),
    saldo_akhir: 1000,
    total: rows.length,
    ...head,
  })
const bukuRow = (tanggal, ref_no, debit, kredit, saldo) => ({ tanggal, ref_no, keterangan: 'Penjualan', debit, kredit, saldo })
const bukuRows = n =>
  Array.from({ length: n }, (_, i) => bukuRow('2025-02-03 10:00:00', `INV-${i + 1}`, 100, 0, 1000 + 100 * (i + 1)))

async function open(answers = {}) {
  answerFrom(invoke, {
    db_akuntansi_akun: AKUN,
    db_akuntansi_jurnal: jurnal(250),
    db_akuntansi_neraca_saldo: NERACA_SALDO,
    db_akuntansi_buku_besar: ledger([]),
    ...answers,
  })
  wrapper = mountWithVuetify(AkuntansiScreen)
  await flushPromises()
}

async function toTab(value) {
  await wrapper.find(`[data-test="tab-${value}"]`).trigger('click')
  await flushPromises()
}

describe('accounting screen', () => {
  it('opens on the journal page 1 of the period, asked beside the chart', async () => {
    await open()
    expect(invoke.mock.calls.map(([name]) => name)).toEqual(['db_akuntansi_akun', 'db_akuntansi_jurnal'])
    expect(callsOf(invoke, 'db_akuntansi_jurnal')[0]).toEqual({
      actorId: 1,
      dateStart: '2025-02-01',
      dateEnd: '2025-02-28',
      search: '',
      page: 1,
      limit: 100,
    })
    const row = wrapper.find('[data-test="jurnal-row"]')
    expect(row.text()).toContain('2025-02-03')
    expect(row.text()).not.toContain('10:00:00')
    // 250 rows make three pages.
    expect(wrapper.findAll('[data-test="jurnal-pager"] .v-pagination__item')).toHaveLength(3)
  })

  it('shows the empty-journal row and one page', async () => {
    await open({ db_akuntansi_jurnal: { data: [], total: 0, total_debit: 0, total_kredit: 0 } })
    expect(wrapper.text()).toContain('Tidak ada jurnal pada periode ini')
    expect(wrapper.findAll('[data-test="jurnal-pager"] .v-pagination__item')).toHaveLength(1)
  })

  it('lists the moved accounts of the trial balance on their larger side with equal totals', async () => {
    await open()
    await toTab('saldo')
    expect(callsOf(invoke, 'db_akuntansi_neraca_saldo')).toEqual([{ actorId: 1, perTanggal: '2025-02-28' }])
    const rows = wrapper.findAll('[data-test="saldo-row"]')
    // Piutang never moved; Hutang moved and nets to nothing, both cells empty.
    expect(rows).toHaveLength(8)
    expect(rows[2].text()).toBe('2100 · Hutang Usaha')
    expect(rows[0].text()).toBe('1100 · KasRp 3.020')
    const total = wrapper.find('[data-test="saldo-total"]').findAll('td')
    expect(total[1].text()).toBe(total[2].text())
    expect(total[1].text()).toBe('Rp 20.020')
  })

  it('sends nothing for an invalid range and keeps what it shows', async () => {
    await open()
    invoke.mockClear()
    const f = wrapper.findComponent({ name: 'LaporanFilterBar' }).props('filter')
    f.dateStart = '2025-03-01'
    await flushPromises()
    await new Promise(r => setTimeout(r, 350))
    await flushPromises()
    expect(invoke).not.toHaveBeenCalled()
    expect(wrapper.find('[data-test="jurnal-row"]').exists()).toBe(true)
  })

  it('shows a refusal above the last result', async () => {
    await open()
    answerFrom(invoke, { db_akuntansi_jurnal: new Error('Aksi ini hanya untuk Admin') })
    await wrapper.find('[data-test="preset-bulan-ini"]').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-test="akuntansi-error"]').text()).toBe('Aksi ini hanya untuk Admin')
    expect(wrapper.find('[data-test="jurnal-row"]').exists()).toBe(true)
  })
})

describe('tabs', () => {
  it('a tab change goes back to journal page 1 and loads the new tab only', async () => {
    await open()
    await wrapper.findAll('[data-test="jurnal-pager"] .v-pagination__item button')[2].trigger('click')
    await flushPromises()
    expect(callsOf(invoke, 'db_akuntansi_jurnal').map(c => c.page)).toEqual([1, 3])
    await toTab('buku')
    expect(callsOf(invoke, 'db_akuntansi_buku_besar')).toEqual([
      { actorId: 1, kode: '1100', dateStart: '2025-02-01', dateEnd: '2025-02-28', page: 1, limit: 100 },
    ])
    await toTab('jurnal')
    expect(callsOf(invoke, 'db_akuntansi_jurnal').map(c => c.page)).toEqual([1, 3, 1])
  })

  it('the ledger draws its rows in the list, between the opening and the closing balance', async () => {
    await open({
      db_akuntansi_buku_besar: ledger(
        [bukuRow('2025-02-03 10:00:00', 'INV-1', 9500, 0, 10500), bukuRow('2025-02-04 09:00:00', 'PB-2', 0, 2000, 8500)],
        { saldo_akhir: 8500 },
      ),
    })
    await toTab('buku')
    const texts = sel =>
      wrapper.findAll(`[data-test="${sel}"]`).map(r =>
        r
          .findAll('.list-table__cell')
          .map(c => c.text())
          .filter(Boolean)
          .join(' '),
      )
    expect(texts('buku-saldo-awal')).toEqual(['Saldo awal Rp 1.000'])
    expect(texts('buku-row')).toEqual([
      '2025-02-03 INV-1 Penjualan Rp 9.500 Rp 10.500',
      '2025-02-04 PB-2 Penjualan Rp 2.000 Rp 8.500',
    ])
    expect(texts('buku-saldo-akhir')).toEqual(['Saldo akhir Rp 8.500'])
    // The rows came with the first page: nothing more was asked.
    expect(callsOf(invoke, 'db_akuntansi_buku_besar')).toHaveLength(1)
  })

  it('the ledger asks the pages of the rows that come into view, each once', async () => {
    // The test's list has every place in view.
    await open({ db_akuntansi_buku_besar: ledger(bukuRows(250)) })
    await toTab('buku')
    await flushPromises()
    const asked = callsOf(invoke, 'db_akuntansi_buku_besar')
    expect(asked.map(a => [a.page, a.limit])).toEqual([
      [1, 100],
      [2, 100],
      [3, 100],
    ])
    const rows = wrapper.findAll('[data-test="buku-row"]')
    expect(rows).toHaveLength(250)
    expect(rows[249].text()).toContain('INV-250')
    expect(rows[249].text()).toContain('Rp 26.000')
  })

  it('a page that fails shows its refusal, and the rows of the others', async () => {
    const all = ledger(bukuRows(150))
    await open({
      db_akuntansi_buku_besar: args => (args.page === 2 ? Promise.reject('Koneksi terputus') : all(args)),
    })
    await toTab('buku')
    await flushPromises()
    expect(wrapper.find('[data-test="akuntansi-error"]').text()).toBe('Koneksi terputus')
    expect(wrapper.findAll('[data-test="buku-row"]')).toHaveLength(100)
  })

  it('a ledger replaced draws nothing of its pages that come late', async () => {
    const late = deferred()
    const first = ledger(bukuRows(150))
    const second = ledger([bukuRow('2025-02-20 08:00:00', 'BY-9', 0, 500, 500)], { saldo_akhir: 500 })
    await open({
      db_akuntansi_buku_besar: args => {
        if (args.dateStart === '2025-02-01') return args.page === 2 ? late.promise.then(() => first(args)) : first(args)
        return second(args)
      },
    })
    await toTab('buku')
    await wrapper.find('[data-test="preset-bulan-ini"]').trigger('click')
    await flushPromises()
    late.resolve()
    await flushPromises()
    const rows = wrapper.findAll('[data-test="buku-row"]')
    expect(rows.map(r => r.text().includes('BY-9'))).toEqual([true])
    expect(wrapper.find('[data-test="buku-saldo-akhir"]').text()).toContain('Rp 500')
  })

  it('the profit and loss lists both revenue accounts and only the expenses that moved', async () => {
    const akun = (kode, nama, tipe, s) => ({ kode, nama, tipe, debit: 0, kredit: 0, saldo: s })
    await open({
      db_akuntansi_laba_rugi: {
        date_start: '2025-02-01',
        date_end: '2025-02-28',
        pendapatan: [akun('4100', 'Penjualan', 'pendapatan', 1000), akun('4200', 'Retur Penjualan', 'pendapatan', 0)],
        beban: [akun('5100', 'Harga Pokok Penjualan', 'beban', 0), akun('6200', 'Beban Sewa', 'beban', 1500)],
        total_pendapatan: 1000,
        total_beban: 1500,
        laba_bersih: -500,
      },
    })
    await toTab('labarugi')
    expect(wrapper.findAll('[data-test="pendapatan-row"]')).toHaveLength(2)
    const beban = wrapper.findAll('[data-test="beban-row"]')
    expect(beban.map(r => r.text())).toEqual(['Beban SewaRp 1.500'])
    expect(wrapper.find('[data-test="laba-bersih"]').classes()).toContain('text-error')
  })

  it('only the newest answer is shown', async () => {
    let release
    const slow = new Promise(r => (release = r))
    let first = true
    const journal = args => {
      if (args.page === 3) return slow.then(() => jurnal(999))
      if (first) {
        first = false
        return jurnal(250)
      }
      return new Promise(() => {}) // the last reload never answers: the slot keeps what it has
    }
    await open({ db_akuntansi_jurnal: journal })
    const buttons = wrapper.findAll('[data-test="jurnal-pager"] .v-pagination__item button')
    await buttons[2].trigger('click')
    await toTab('saldo')
    release()
    await flushPromises()
    await toTab('jurnal')
    expect(wrapper.find('[data-test="akuntansi-error"]').exists()).toBe(false)
    expect(wrapper.findAll('[data-test="jurnal-pager"] .v-pagination__item')).toHaveLength(3)
  })
})

describe('trial balance as shown', () => {
  it.each([
    ['balanced', NERACA_SALDO.rows, true],
    ['one side short', [saldo('1100', 'Kas', 100, 0), saldo('4100', 'Penjualan', 0, 90)], false],
    ['nothing moved', [saldo('1100', 'Kas', 0, 0)], true],
  ])('%s: the page totals are equal exactly when the sides are', (_, rows, equal) => {
    const t = neracaSaldoTampil(rows)
    expect(t.totalDebit === t.totalKredit).toBe(equal)
  })
})
