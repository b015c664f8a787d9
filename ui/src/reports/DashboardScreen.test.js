// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import DashboardScreen from './DashboardScreen.vue'
import { activeMonth, dashboardStats } from './dashboard/dashboard'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
const auth = { isAdmin: ref(true), userName: ref('Admin'), userId: ref(1) }
vi.mock('@/shell/session', () => ({ actorId: () => 1, useAuth: () => auth }))
vi.mock('vue3-apexcharts', () => ({
  default: { name: 'ApexStub', props: ['series', 'options'], template: '<div class="apex-stub" />' },
}))

const YEAR = new Date().getFullYear()
const STATS = {
  user_name: 'Admin',
  total_penjualan_user_today: 125000,
  total_penjualan_user: 300000,
  count_sales: 1234,
  count_customers: 7,
  count_products: 42,
  total_revenue: 9876543.6,
  profit: 50000,
  profit_today: 20000,
  profit_percent: -12.5,
  pengeluaran: 52500,
  pengeluaran_last_week: 50000,
  pengeluaran_diff: 2500,
  expenses_progress: 95,
  expenses_trend: 'up',
  active_month: `${YEAR}-03`,
  available_months: [
    { value: `${YEAR}-03`, label: `Maret ${YEAR}` },
    { value: `${YEAR - 1}-12`, label: `Desember ${YEAR - 1}` },
  ],
  monthly_revenue: 9500,
  monthly_expense: 1000,
  budget_percent: 11,
  labels: ['1–2 Maret', '3–9 Maret'],
  earning_data: [10, 2],
  expense_data: [0, -3],
  revenue_data: Array(12).fill(0),
  total_revenue_this_year: 0,
  profit_chart_weekly: [0, 0, 0, 0, 0, 0, 0],
  week_labels: ['Sen', 'Sel', 'Rab', 'Kam', 'Jum', 'Sab', 'Min'],
  top_products: [6, 5, 4, 3, 2, 1].map(q => ({
    nama_produk: `Produk ${q}`,
    kode_produk: `P${q}`,
    foto: null,
    total_terjual: q + 0.5,
    omzet: q * 1000,
  })),
}
const MENIPIS = {
  minimum: 5,
  total: 10,
  items: [
    { id_produk: 1, kode_produk: 'K1', nama_produk: 'Kopi', stok_dasar: 0, nama_satuan_dasar: 'PCS' },
    { id_produk: 2, kode_produk: 'G1', nama_produk: 'Gula', stok_dasar: 3, nama_satuan_dasar: '-' },
  ],
}
const SUMMARY = { total_transaksi: 2, total_pendapatan: 15000, total_item: 3, rata_rata: 7500 }

let answers
let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  dashboardStats.value = null
  activeMonth.value = null
  auth.isAdmin.value = true
  answers = {
    get_dashboard: STATS,
    db_backup_status: { stale: false },
    db_get_stok_menipis: MENIPIS,
    db_set_stok_minimum: null,
    db_get_penjualan_summary: SUMMARY,
  }
  answerCommands(invoke, answers)
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function show() {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/', component: { template: '<div />' } }].concat(['dashboards-ecommerce', 'settings-backup', 'penjualan-kasir', 'master-produk', 'penjualan'].map(name => ({
      path: `/${name}`,
      name,
      component: { template: '<div />' },
    }))),
  })
  wrapper = mountWithVuetify(DashboardScreen, { global: { plugins: [router] } })
  await flushPromises()
}

const all = sel => [...document.querySelectorAll(`[data-test="${sel}"]`)].map(e => e.textContent.replace(/\s+/g, ' ').trim())
const one = sel => all(sel)[0] ?? null

describe('dashboard screen', () => {
  it('asks once for the current month as the signed-in user and fills the cards', async () => {
    await show()
    expect(callsOf(invoke, 'get_dashboard')).toEqual([{ userId: 1, userName: 'Admin', month: null }])
    expect(all('kpi-value')).toEqual(['Rp 9.876.544', 'Rp 125.000', 'Rp 20.000', 'Rp 52.500'])
    expect(one('kpi-success')).toContain('1.234 transaksi')
    expect(all('kpi-trend-text')).toEqual(['-12.5%', '+Rp 2.500'])
    expect(document.querySelector('[data-test="kpi-warning"] [data-test="kpi-trend"]').textContent).toContain(
      'vs minggu lalu',
    )
    const counts = [...document.querySelectorAll('[data-test="shortcut-count"]')].map(r =>
      [...r.children].map(c => c.textContent.trim()),
    )
    expect(counts).toEqual([
      ['Produk', '42'],
      ['Member', '7'],
      ['Transaksi bulan ini', '1.234'],
    ])
    expect(one('revenue-subtitle')).toBe('Rp 9.500 masuk · Rp 1.000 keluar bulan ini')
    expect(all('top-row')).toHaveLength(5)
    expect(all('top-qty')).toEqual(['6,5', '5,5', '4,5', '3,5', '2,5'])
  })

  it('asks the seven days one by one on mount and again when the figures arrive', async () => {
    await show()
    const days = callsOf(invoke, 'db_get_penjualan_summary')
    expect(days).toHaveLength(14)
    for (const d of days) expect(d.dateStart).toBe(d.dateEnd)
    expect(new Set(days.map(d => d.dateStart)).size).toBe(7)
    expect(one('sales7-subtitle')).toBe('Rp 105.000 · 14 transaksi')
  })

  it('shows no seven-day data when one day fails, and keeps the figures when the dashboard fails', async () => {
    let n = 0
    answers.db_get_penjualan_summary = () => {
      if (++n % 7 === 4) throw 'database is locked'
      return SUMMARY
    }
    await show()
    expect(one('sales7-empty')).toBe('Belum ada data penjualan')
    expect(console.error).toHaveBeenCalledWith('Gagal memuat penjualan 7 hari:', 'database is locked')

    answers.get_dashboard = new Error('no such column: nominal')
    const { loadDashboard } = await import('./dashboard/dashboard')
    await loadDashboard(`${YEAR}-02`)
    expect(console.error).toHaveBeenCalledWith('❌ get_dashboard error:', 'no such column: nominal')
    expect(dashboardStats.value).toBe(STATS)
  })

  it('offers only this year’s months and reloads every card on a choice', async () => {
    await show()
    const select = wrapper.findComponent({ name: 'VSelect' })
    expect(select.props('items')).toEqual([STATS.available_months[0]])
    expect(select.props('modelValue')).toBe(`${YEAR}-03`)
    answers.get_dashboard = { ...STATS, active_month: `${YEAR}-02`, labels: [], top_products: [] }
    select.vm.$emit('update:modelValue', `${YEAR}-02`)
    await flushPromises()
    expect(callsOf(invoke, 'get_dashboard').at(-1)).toEqual({ userId: 1, userName: 'Admin', month: `${YEAR}-02` })
    expect(callsOf(invoke, 'db_get_penjualan_summary')).toHaveLength(21)
    expect(one('revenue-empty')).toBe('Belum ada data untuk bulan ini')
    expect(one('top-empty')).toBe('Belum ada penjualan di bulan ini')
    expect(select.props('modelValue')).toBe(`${YEAR}-02`)
  })

  it('lists low stock with the rest counted', async () => {
    await show()
    expect(callsOf(invoke, 'db_get_stok_menipis')).toEqual([{ actorId: 1, limit: 8 }])
    expect(one('stok-menipis-chip')).toBe('10 produk')
    expect(all('stok-menipis-qty')).toEqual(['0 PCS', '3 -'])
    expect(document.querySelector('[data-test="stok-menipis-qty"]').className).toContain('text-error')
    expect(one('stok-menipis-more')).toBe('dan 8 produk lainnya')
  })

  it.each([
    [{ minimum: 0, total: 0, items: [] }, 'Peringatan nonaktif. Atur stok minimum (ikon pengaturan) agar produk yang hampir habis muncul di sini.'],
    [{ minimum: 4, total: 0, items: [] }, 'Semua stok di atas 4 (satuan dasar).'],
  ])('shows the low-stock state %o', async (answer, text) => {
    answers.db_get_stok_menipis = answer
    await show()
    expect(one('stok-menipis-body')).toBe(text)
  })

  it('hides the low-stock card when it cannot be read, and for a Kasir', async () => {
    answers.db_get_stok_menipis = new Error('Aksi ini hanya untuk Admin')
    await show()
    expect(one('stok-menipis')).toBeNull()
    wrapper.unmount()
    auth.isAdmin.value = false
    answers.db_get_stok_menipis = MENIPIS
    invoke.mockClear()
    await show()
    expect(callsOf(invoke, 'db_get_stok_menipis')).toEqual([])
    expect(one('stok-menipis')).toBeNull()
  })

  // Types `keys` one at a time into the minimum, as a person does.
  async function typeMinimum(keys) {
    const input = document.querySelector('[data-test="stok-minimum-input"] input')
    input.focus()
    input.value = ''
    input.dispatchEvent(new Event('input', { bubbles: true }))
    for (const key of keys) {
      input.value += key
      input.dispatchEvent(new Event('input', { bubbles: true }))
      await flushPromises()
    }
    return input
  }

  it.each([
    ['3', '3', 3],
    ['1.000', '1.000', 1000],
    ['1000', '1.000', 1000],
  ])('saves the minimum typed as %j (shown %j) as %i and reloads the card', async (keys, shown, saved) => {
    await show()
    document.querySelector('[data-test="stok-minimum-open"]').click()
    await flushPromises()
    expect(document.querySelector('[data-test="stok-minimum-input"] input').value).toBe('5')
    const input = await typeMinimum(keys)
    expect(input.value).toBe(shown)
    buttonByText('Simpan').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_set_stok_minimum')).toEqual([{ actorId: 1, nilai: saved }])
    expect(callsOf(invoke, 'db_get_stok_menipis')).toHaveLength(2)
    expect(useToast().state.text).toBe('Stok minimum disimpan')
  })

  it.each([
    ['2.6', 'Angka tidak valid'],
    ['-3', 'Tidak boleh negatif'],
  ])('refuses a minimum typed as %j at the field and saves nothing', async (typed, message) => {
    await show()
    document.querySelector('[data-test="stok-minimum-open"]').click()
    await flushPromises()
    const input = await typeMinimum(typed)
    expect(input.value).toBe(typed)
    expect(document.body.textContent).toContain(message)
    buttonByText('Simpan').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_set_stok_minimum')).toEqual([])
    expect(callsOf(invoke, 'db_get_stok_menipis')).toHaveLength(1)
    expect(useToast().state).toMatchObject({ text: 'Perbaiki angka yang ditandai merah', color: 'error' })
    expect(buttonByText('Simpan')).not.toBeNull()
    expect(input.value).toBe(typed)
  })

  it('keeps the dialog open with the refusal as an error toast', async () => {
    answers.db_set_stok_minimum = new Error('Stok minimum tidak valid')
    await show()
    document.querySelector('[data-test="stok-minimum-open"]').click()
    await flushPromises()
    buttonByText('Simpan').click()
    await flushPromises()
    expect(useToast().state.text).toBe('Stok minimum tidak valid')
    expect(useToast().state.color).toBe('error')
    expect(buttonByText('Simpan')).not.toBeNull()
  })
})
