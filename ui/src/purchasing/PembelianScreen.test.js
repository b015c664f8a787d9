// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { tanggalIso } from '@/reports/useLaporanFilter'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import PembelianScreen from './PembelianScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1, useAuth: () => ({ isAdmin: ref(true) }) }))
const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const ROW = {
  id_pembelian: 5,
  id_supplier: 4,
  nama_supplier: 'PT Sumber Rejeki',
  no_faktur: 'PBL/20260305/0001',
  total_item: 2,
  total_harga: 48_000,
  diskon: 0,
  bayar: 0,
  sisa: 48_000,
  status: 'selesai',
  void_reason: null,
  created_at: '2026-03-05 08:15:00',
}

let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_pembelian_paginated: { data: [ROW], total: 1, filtered: 1, grand_total: 48_000, grand_item: 2 },
    db_get_pembelian_summary: { total_transaksi: 1, total_pengeluaran: 48_000, total_item: 2, rata_rata: 48_000 },
    db_get_pembelian_detail_by_id: [],
    db_void_pembelian: [],
  }
  invoke.mockImplementation(async (name, args) => {
    const answer = answers[name]
    return typeof answer === 'function' ? answer(args) : answer
  })
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open() {
  wrapper = mountWithVuetify(PembelianScreen, { global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const calls = name => invoke.mock.calls.filter(([n]) => n === name).map(([, args]) => args)

describe('purchase list', () => {
  it('loads today with its figures and draws the row', async () => {
    await open()
    const today = tanggalIso(new Date())
    expect(calls('db_get_pembelian_paginated')).toEqual([
      { page: 1, limit: 100, dateStart: today, dateEnd: today, sortDir: 'desc', search: '', status: null },
    ])
    expect(calls('db_get_pembelian_summary')).toEqual([{ dateStart: today, dateEnd: today }])
    expect(document.querySelector('[data-test="count-caption"]').textContent).toContain('1 transaksi • Rp 48.000')
    const row = document.querySelector('[data-test="pembelian-row"]').textContent
    expect(row).toContain('PS')
    expect(row).toContain('2 item')
    expect(row).toContain('08:15')
    expect(document.querySelector('[data-test="range-text"]').textContent).toBe('1–1 dari 1')
  })

  it('shows a failed load as an error notice, never as an empty period', async () => {
    answers.db_get_pembelian_paginated = () => Promise.reject('database is locked')
    await open()
    expect(useToast().state).toMatchObject({ text: 'database is locked', color: 'error' })
    expect(document.body.textContent).not.toContain('Tidak ada pembelian pada periode ini')
  })

  it('voids with the reason and tells it, then reloads the page', async () => {
    await open()
    document.querySelector('[title="Void"]').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Void pembelian PBL/20260305/0001')
    const reason = document.querySelector('textarea')
    reason.value = 'salah input'
    reason.dispatchEvent(new Event('input'))
    await flushPromises()
    buttonByText('Void').click()
    await flushPromises()
    expect(calls('db_void_pembelian')).toEqual([{ actorId: 1, idPembelian: 5, alasan: 'salah input' }])
    expect(useToast().state.text).toBe('Pembelian PBL/20260305/0001 di-void')
    expect(calls('db_get_pembelian_paginated').length).toBe(2)
  })
})
