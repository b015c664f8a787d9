// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import RiwayatHargaScreen from './RiwayatHargaScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const row = (over = {}) => ({
  tipe: 'beli',
  created_at: '2025-03-02 08:00:00',
  kode_produk: 'GLA-1',
  nama_produk: 'Gula Pasir',
  nama_satuan: 'PCS',
  harga_lama: 12_000,
  harga_baru: 9_500,
  sumber: 'pembelian',
  no_referensi: 'PBL/20250302/0001',
  nama_user: 'Admin',
  ...over,
})

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  window.localStorage.setItem(
    'laporan.riwayat-harga',
    JSON.stringify({ preset: 'kustom', dateStart: '2025-03-01', dateEnd: '2025-03-31' }),
  )
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function open(answer) {
  answerFrom(invoke, { db_riwayat_harga: answer })
  wrapper = mountWithVuetify(RiwayatHargaScreen)
  await flushPromises()
}

const cells = selector => [...document.querySelectorAll(selector)].map(e => e.textContent.trim())

describe('price history screen', () => {
  it('asks for the first page of the saved period and shows each change with its difference', async () => {
    await open({
      data: [row(), row({ tipe: 'jual', harga_lama: 1_000, harga_baru: 1_500, sumber: '', no_referensi: null, nama_user: null }),
        row({ harga_lama: 700, harga_baru: 700, kode_produk: '-', nama_produk: 'Produk dihapus', nama_satuan: '-' })],
      total: 60,
    })
    expect(callsOf(invoke, 'db_riwayat_harga')).toEqual([
      { actorId: 1, dateStart: '2025-03-01', dateEnd: '2025-03-31', search: '', tipe: null, idProduk: null, page: 1, limit: 25 },
    ])
    expect(cells('[data-test="selisih"]')).toEqual(['-2.500', '+500', '0'])
    const [cut, rise, same] = document.querySelectorAll('[data-test="selisih"]')
    expect([cut.className, rise.className, same.className].map(c => c.match(/text-(error|success)/)[1])).toEqual([
      'success',
      'error',
      'success',
    ])
    const second = document.querySelectorAll('[data-test="riwayat-row"]')[1].textContent
    expect(second).toContain('Jual')
    expect(second).not.toContain('PBL/')
    expect(document.body.textContent).toContain('Daftar perubahan harga (60)')
    expect(document.body.textContent).toContain('Produk dihapus')
    expect(document.querySelectorAll('.v-pagination__item').length).toBe(3)
  })

  it('sends nothing while the dates are wrong and keeps the last result', async () => {
    await open({ data: [row()], total: 1 })
    wrapper.vm.$.setupState.f.dateStart = '2025-04-01'
    await flushPromises()
    await new Promise(r => setTimeout(r, 350))
    expect(callsOf(invoke, 'db_riwayat_harga')).toHaveLength(1)
    expect(document.body.textContent).toContain('Tanggal awal melebihi tanggal akhir')
    expect(document.querySelectorAll('[data-test="riwayat-row"]')).toHaveLength(1)
  })

  it('shows the refusal and the empty state', async () => {
    await open(new Error('Aksi ini hanya untuk Admin'))
    expect(document.querySelector('[data-test="riwayat-error"]').textContent).toContain('Aksi ini hanya untuk Admin')
    expect(document.body.textContent).toContain('Tidak ada perubahan harga pada periode ini')
  })

  it('searches once, 300 ms after the last keystroke', async () => {
    await open({ data: [], total: 0 })
    vi.useFakeTimers()
    const input = document.querySelector('[data-test="cari-produk"] input')
    for (const text of ['g', 'gu', 'gul']) {
      input.value = text
      input.dispatchEvent(new Event('input'))
      vi.advanceTimersByTime(100)
    }
    vi.advanceTimersByTime(300)
    vi.useRealTimers()
    await flushPromises()
    const calls = callsOf(invoke, 'db_riwayat_harga')
    expect(calls).toHaveLength(2)
    expect(calls[1]).toMatchObject({ search: 'gul', page: 1 })
  })
})
