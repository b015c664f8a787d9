// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { deferred } from '@/testing/deferred'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import ReturScreen from './ReturScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const ROW = {
  id_retur: 4,
  no_retur: 'RTR-20250310-0002',
  id_penjualan: 'INV-20250310-0001',
  created_at: '2025-03-10 11:00:00',
  total_refund: 15000,
  alasan: 'Rusak',
  nama_user: null,
  status: 'selesai',
  batal_reason: null,
}
const BATAL = { ...ROW, id_retur: 3, no_retur: 'RTR-20250310-0001', status: 'batal', batal_reason: 'Salah catat' }
const PAGE = { data: [ROW, BATAL], total: 41, total_refund: 15000 }

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  window.localStorage.setItem('laporan.retur', JSON.stringify({ preset: 'kustom', dateStart: '2025-03-01', dateEnd: '2025-03-31' }))
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function open(answers) {
  answerFrom(invoke, { db_get_retur_paginated: PAGE, ...answers })
  wrapper = mountWithVuetify(ReturScreen)
  await flushPromises()
}

const text = sel => document.querySelector(sel)?.textContent ?? ''

describe('returns screen', () => {
  it('loads the period once with the first page of twenty and shows its figures', async () => {
    await open()
    expect(callsOf(invoke, 'db_get_retur_paginated')).toEqual([
      { actorId: 1, dateStart: '2025-03-01', dateEnd: '2025-03-31', search: '', status: null, page: 1, limit: 20 },
    ])
    const values = [...document.querySelectorAll('[data-test="kpi-value"]')].map(e => e.textContent.trim())
    expect(values).toEqual(['41', 'Rp 15.000'])
    const rows = document.querySelectorAll('[data-test="retur-row"]')
    expect(rows).toHaveLength(2)
    expect(rows[0].textContent).toContain('selesai')
    expect(rows[0].querySelectorAll('td')[5].textContent).toBe('-') // no recorder name
    expect(rows[1].textContent).toContain('dibatalkan')
    expect(rows[1].textContent).toContain('Batal: Salah catat')
    // Only the active return can be cancelled.
    expect(document.querySelectorAll('[data-test="retur-batal"]')).toHaveLength(1)
    expect(document.querySelectorAll('.v-pagination__item')).toHaveLength(3)
  })

  it('shows the empty state only after a successful empty load, and a failure as an alert', async () => {
    await open({ db_get_retur_paginated: new Error('database is locked') })
    expect(text('[data-test="retur-list-error"]')).toContain('database is locked')
    expect(document.body.textContent).not.toContain('Belum ada retur pada periode ini')
    wrapper.unmount()
    document.body.innerHTML = ''
    await open({ db_get_retur_paginated: { data: [], total: 0, total_refund: 0 } })
    expect(document.body.textContent).toContain('Belum ada retur pada periode ini')
    expect(document.querySelectorAll('.v-pagination__item')).toHaveLength(1)
  })

  it('sends no request for a range over 366 days', async () => {
    window.localStorage.setItem('laporan.retur', JSON.stringify({ preset: 'kustom', dateStart: '2024-01-01', dateEnd: '2025-03-31' }))
    await open()
    expect(callsOf(invoke, 'db_get_retur_paginated')).toHaveLength(0)
    expect(text('[data-test="pesan-tanggal"]')).toContain('Rentang maksimal 366 hari')
  })

  it('drops the reply of an older request', async () => {
    const first = deferred()
    let n = 0
    await open({ db_get_retur_paginated: () => (++n === 1 ? first.promise : { data: [ROW], total: 1, total_refund: 15000 }) })
    wrapper.vm.$.setupState.onStatus('selesai')
    await flushPromises()
    first.resolve(PAGE)
    await flushPromises()
    expect(document.querySelectorAll('[data-test="retur-row"]')).toHaveLength(1)
    expect(callsOf(invoke, 'db_get_retur_paginated')[1]).toMatchObject({ status: 'selesai', page: 1 })
  })

  it('keeps the rows of the last load when a reload fails, and asks a reload wanted during a load after it', async () => {
    const second = deferred()
    let n = 0
    await open({
      db_get_retur_paginated: () => {
        n += 1
        if (n === 2) return second.promise
        if (n === 3) throw new Error('database is locked')
        return PAGE
      },
    })
    wrapper.vm.$.setupState.onStatus('selesai')
    await flushPromises()
    wrapper.vm.$.setupState.onStatus('batal')
    await flushPromises()
    // The second status waits for the running load instead of racing it.
    expect(callsOf(invoke, 'db_get_retur_paginated')).toHaveLength(2)
    second.resolve({ data: [ROW], total: 1, total_refund: 15000 })
    await flushPromises()
    expect(callsOf(invoke, 'db_get_retur_paginated').map(c => c.status)).toEqual([null, 'selesai', 'batal'])
    expect(text('[data-test="retur-list-error"]')).toContain('database is locked')
    expect(document.querySelectorAll('[data-test="retur-row"]')).toHaveLength(2)
  })

  it('opens a new return for the trimmed sale number and reloads the page after it is saved', async () => {
    const toast = useToast()
    const success = vi.spyOn(toast, 'success')
    await open({
      db_get_kandidat_retur: { id_penjualan: 'INV-9', baris: [], total_harga: 0, sudah_direfund: 0, nama_member: null, created_at: '' },
    })
    const input = document.querySelector('[data-test="nota-input"] input')
    input.value = '   '
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(buttonByText('Retur baru').disabled).toBe(true)
    input.value = '  INV-9 '
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    buttonByText('Retur baru').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_get_kandidat_retur')).toEqual([{ actorId: 1, idPenjualan: 'INV-9' }])
    wrapper.findComponent({ name: 'ReturDialog' }).vm.$emit('saved', { id_retur: 9, no_retur: 'RTR-X', total_refund: 4666 })
    await flushPromises()
    expect(success).toHaveBeenCalledWith('Retur RTR-X tersimpan (refund Rp 4.666)')
    expect(callsOf(invoke, 'db_get_retur_paginated')).toHaveLength(2)
    expect(input.value).toBe('')
  })

  it('shows a return in detail and cancels an active one', async () => {
    const toast = useToast()
    const success = vi.spyOn(toast, 'success')
    await open({
      db_get_retur_detail: {
        header: ROW,
        items: [{ id_produk: 1, kode_produk: 'P-A', nama_produk: 'Apel', nama_satuan: 'PAK', jumlah: 1, harga_jual: 15000, subtotal: 15000 }],
      },
      db_batal_retur: [],
    })
    document.querySelector('[data-test="retur-lihat"]').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_get_retur_detail')).toEqual([{ actorId: 1, idRetur: 4 }])
    expect(text('[data-test="retur-detail"]')).toContain('RTR-20250310-0002 · INV-20250310-0001')
    expect(text('[data-test="retur-detail"]')).toContain('1 PAK')
    buttonByText('Tutup').click()
    await flushPromises()

    document.querySelector('[data-test="retur-batal"]').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Batalkan retur RTR-20250310-0002')
    const area = [...document.querySelectorAll('textarea')].at(-1)
    area.value = ' Salah catat '
    area.dispatchEvent(new Event('input'))
    await flushPromises()
    buttonByText('Void').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_batal_retur')).toEqual([{ actorId: 1, idRetur: 4, alasan: 'Salah catat' }])
    expect(success).toHaveBeenCalledWith('Retur RTR-20250310-0002 dibatalkan, stok dikembalikan')
    expect(callsOf(invoke, 'db_get_retur_paginated')).toHaveLength(2)
  })
})
