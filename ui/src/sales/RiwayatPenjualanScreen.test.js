// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { deferred } from '@/testing/deferred'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import RiwayatPenjualanScreen from './RiwayatPenjualanScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
const auth = { isAdmin: ref(true), userId: ref(1) }
vi.mock('@/shell/session', () => ({ actorId: () => auth.userId.value, actorIdOf: v => Number(v) || 0, useAuth: () => auth }))
const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const ROW = {
  id_penjualan: 'INV-20250310-0001',
  total_item: 2,
  total_harga: 30000,
  diskon: 0,
  bayar: 50000,
  diterima: 50000,
  kembalian: 20000,
  status: 'selesai',
  void_reason: null,
  id_user: 2,
  nama_kasir: 'Sari',
  created_at: '2025-03-10 14:05:09',
}
const VOID = { ...ROW, id_penjualan: 'INV-20250310-0002', status: 'void', void_reason: 'Salah input' }
const PAGE = { data: [ROW, VOID], total: 250, filtered: 250, grand_total: 30000, grand_item: 2 }
const SUMMARY = { total_transaksi: 1, total_pendapatan: 30000, total_item: 2, rata_rata: 30000 }

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  auth.isAdmin.value = true
  auth.userId.value = 1
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(answers = {}) {
  answerFrom(invoke, {
    db_get_penjualan_paginated: PAGE,
    db_get_penjualan_summary: SUMMARY,
    db_get_penjualan_detail_by_id: [],
    ...answers,
  })
  wrapper = mountWithVuetify(RiwayatPenjualanScreen, { global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const today = () => {
  const d = new Date()
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
}
const rows = () => [...document.querySelectorAll('[data-test="riwayat-row"]')]
const text = sel => document.querySelector(sel)?.textContent ?? ''

describe('sales history screen', () => {
  it('loads today for an administrator with every cashier, newest first', async () => {
    await open()
    expect(callsOf(invoke, 'db_get_penjualan_paginated')).toEqual([
      { page: 1, limit: 100, dateStart: today(), dateEnd: today(), sortDir: 'desc', status: null, idUser: null },
    ])
    expect(callsOf(invoke, 'db_get_penjualan_summary')).toEqual([{ dateStart: today(), dateEnd: today(), idUser: null }])
    expect(rows()).toHaveLength(2)
    expect(text('[data-test="range-text"]')).toBe('1–100 dari 250')
    expect(text('[data-test="page-text"]')).toBe('1 / 3')
    expect(text('[data-test="riwayat-ringkas"]')).not.toContain('transaksi Anda')
    // The voided sale offers no change.
    expect(rows()[0].querySelectorAll('[data-test="row-void"]')).toHaveLength(1)
    expect(rows()[1].querySelectorAll('button')).toHaveLength(0)
    expect(rows()[1].textContent).toContain('VOID')
  })

  it('limits a cashier to own sales without edit, return or void', async () => {
    auth.isAdmin.value = false
    auth.userId.value = 2
    await open()
    expect(callsOf(invoke, 'db_get_penjualan_paginated')[0].idUser).toBe(2)
    expect(callsOf(invoke, 'db_get_penjualan_summary')[0].idUser).toBe(2)
    expect(text('[data-test="riwayat-ringkas"]')).toContain('• transaksi Anda')
    expect(document.querySelectorAll('[data-test="row-edit"], [data-test="row-retur"], [data-test="row-void"]')).toHaveLength(0)
    rows()[0].click()
    await flushPromises()
    expect(buttonByText('Cetak ulang')).not.toBeNull()
    expect(buttonByText('Void')).toBeNull()
    expect(buttonByText('Edit Transaksi')).toBeNull()
  })

  it('queues a load asked for while one runs, so the rows match the filters shown', async () => {
    const first = deferred()
    let n = 0
    await open({ db_get_penjualan_paginated: () => (++n === 1 ? first.promise : { ...PAGE, data: [VOID], total: 1 }) })
    wrapper.vm.$.setupState.f.status = 'void'
    wrapper.vm.$.setupState.loadFromStart()
    await flushPromises()
    first.resolve(PAGE)
    await flushPromises()
    const calls = callsOf(invoke, 'db_get_penjualan_paginated')
    expect(calls).toHaveLength(2)
    expect(calls[1].status).toBe('void')
    expect(rows()).toHaveLength(1)
  })

  it('shows a failed load as an error notification and keeps the rows', async () => {
    const error = vi.spyOn(useToast(), 'error')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    let n = 0
    await open({
      db_get_penjualan_summary: () => {
        if (++n > 1) throw 'database is locked'
        return SUMMARY
      },
    })
    document.querySelector('[data-test="riwayat-refresh"]').click()
    await flushPromises()
    expect(error).toHaveBeenCalledWith('database is locked')
    expect(rows()).toHaveLength(2)
  })

  it('voids from a row, keeping the page, and reloads', async () => {
    const success = vi.spyOn(useToast(), 'success')
    await open({ db_void_penjualan: null })
    wrapper.vm.$.setupState.goPage(3)
    await flushPromises()
    rows()[0].querySelector('[data-test="row-void"]').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Void INV-20250310-0001')
    const area = [...document.querySelectorAll('textarea')].at(-1)
    area.value = ' Salah input '
    area.dispatchEvent(new Event('input'))
    await flushPromises()
    buttonByText('Void').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_void_penjualan')).toEqual([{ actorId: 1, idPenjualan: 'INV-20250310-0001', alasan: 'Salah input' }])
    expect(success).toHaveBeenCalledWith('INV-20250310-0001 di-void: stok & point dikembalikan')
    const loads = callsOf(invoke, 'db_get_penjualan_paginated')
    expect(loads.at(-1).page).toBe(3)
    expect(loads).toHaveLength(3)
  })

  it('goes to the edit screen and opens the return dialog from a row', async () => {
    await open({ db_get_kandidat_retur: { id_penjualan: ROW.id_penjualan, baris: [] } })
    rows()[0].querySelector('[data-test="row-edit"]').click()
    expect(push).toHaveBeenCalledWith('/penjualan/edit/INV-20250310-0001')
    rows()[0].querySelector('[data-test="row-retur"]').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_get_kandidat_retur')).toEqual([{ actorId: 1, idPenjualan: 'INV-20250310-0001' }])
    expect(callsOf(invoke, 'db_get_penjualan_detail_by_id')).toHaveLength(0)
  })

  it('shows the lines of a sale, or the error of a failed read', async () => {
    await open({
      db_get_penjualan_detail_by_id: ({ idPenjualan }) => {
        if (idPenjualan === VOID.id_penjualan) throw 'no such table: penjualan_detail'
        return [{ id_penjualan_detail: 1, id_produk: 1, nama_produk: 'Apel', kode_produk: 'P-A', nama_satuan: 'PCS', harga_jual: 15000, jumlah: 2, diskon: 0, subtotal: 30000 }]
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    rows()[0].click()
    await flushPromises()
    expect(text('[data-test="detail-lines"]')).toContain('P-A • PCS')
    expect(text('[data-test="riwayat-detail"]')).toContain('Kasir: Sari')
    buttonByText('Tutup').click()
    await flushPromises()
    rows()[1].click()
    await flushPromises()
    expect(text('[data-test="detail-error"]')).toContain('no such table')
    expect(text('[data-test="riwayat-detail"]')).not.toContain('Tidak ada item detail')
    expect(text('[data-test="riwayat-detail"]')).toContain('Transaksi ini di-VOID. Alasan: Salah input')
  })
})
