// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { invoke, invokeKept } from '@/shell/bridge'
import { answerFrom } from '@/testing/fakeCommands'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import HppFifoScreen from './HppFifoScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), invokeKept: vi.fn() }))
vi.mock('@/shell/session', () => ({
  actorId: () => 1,
  useAuth: () => ({ userName: ref('Admin'), isAdmin: ref(true) }),
}))

const RINGKASAN = {
  penjualan_bersih: 15000,
  hpp_saat_ini: 9000,
  hpp_fifo: 9500,
  selisih_hpp: 500,
  laba_kotor_saat_ini: 6000,
  laba_kotor_fifo: 5500,
  baris_estimasi: 0,
}

// A kept answer still arriving: its head and a row read so far, made whole
// or cut off by the test.
function arriving() {
  let settle
  const kept = {
    head: { date_start: '2025-02-01', ringkasan: RINGKASAN },
    lengths: { produk: 1 },
    complete: false,
    whole: new Promise((resolve, reject) => (settle = { resolve, reject })),
    onGrow: null,
    rows: vi.fn(async () => [{ id_produk: 1, nama_produk: 'Kopi', kode_produk: 'P1' }]),
    close: vi.fn(),
  }
  return { kept, settle }
}

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.setItem('laporan.hpp-fifo', JSON.stringify({ preset: 'kustom', dateStart: '2025-02-01', dateEnd: '2025-02-28' }))
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const textOf = selector => document.querySelector(selector)?.textContent.replace(/\s+/g, ' ').trim()
const shown = text => document.body.textContent.includes(text)

async function open(answer) {
  answerFrom(invoke, { db_get_metode_hpp: 'fifo' })
  invokeKept.mockResolvedValue(answer.kept)
  wrapper = mountWithVuetify(HppFifoScreen)
  await flushPromises()
}

describe('the FIFO report as it arrives', () => {
  it('shows the summary while the rows arrive, and the stock totals once the answer is whole', async () => {
    const answer = arriving()
    await open(answer)
    expect(shown('Penjualan bersih')).toBe(true)
    document.querySelector('[data-test="tab-stok"]').click()
    await flushPromises()
    expect(textOf('.v-card-title')).toBe('Nilai persediaan sekarang: FIFO … · harga beli …')
    expect(shown('Tidak ada stok')).toBe(false)
    Object.assign(answer.kept, {
      head: { ...answer.kept.head, total_nilai_fifo: 120000, total_nilai_harga_beli: 100000, produk_tidak_sinkron: 2 },
      lengths: { produk: 1, persediaan: 0 },
      complete: true,
    })
    answer.settle.resolve(answer.kept)
    await flushPromises()
    expect(textOf('.v-card-title')).toBe('Nilai persediaan sekarang: FIFO Rp 120.000 · harga beli Rp 100.000')
    expect(textOf('[data-test="tidak-sinkron"]')).toMatch(/^2 produk stok sistemnya tidak sama/)
    expect(shown('Tidak ada stok')).toBe(true)
  })

  it('shows the failure that cuts the answer off and nothing of what had come', async () => {
    const answer = arriving()
    await open(answer)
    expect(shown('Penjualan bersih')).toBe(true)
    answer.settle.reject('network error')
    await flushPromises()
    expect(textOf('[data-test="fifo-error"]')).toBe('network error')
    expect(shown('Penjualan bersih')).toBe(false)
    expect(answer.kept.close).toHaveBeenCalled()
  })
})
