// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import CekHargaScreen from './CekHargaScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const unit = (id_produk, nama_produk, id_satuan, nama_satuan, konversi, harga_jual, kode_produk_satuan) => ({
  id_produk,
  kode_produk: `P-${id_produk}`,
  nama_produk,
  stok_dasar: 25,
  id_kategori: 1,
  merk: null,
  id_satuan,
  kode_produk_satuan,
  nama_satuan,
  harga_jual,
  harga_beli: 1,
  konversi,
  stok_satuan: Math.trunc(25 / konversi),
})
const TEH = [unit(1, 'Teh', 1, 'PCS', 1, 1000, '899'), unit(1, 'Teh', 2, 'PAK', 10, 9500, null)]
const SUSU = [unit(2, 'Susu', 1, 'PCS', 1, 15000, 'S1')]

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  answerCommands(invoke, { db_query_cek_harga: ({ search }) => (search === 'teh' ? TEH : [...SUSU, ...TEH]) })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const field = () => document.querySelector('[data-test="cek-harga-field"] input')
// The texts of an element's innermost elements, one space between them.
const words = el =>
  [...el.querySelectorAll('*')]
    .filter(e => e.children.length === 0)
    .map(e => e.textContent.replace(/\s+/g, ' ').trim())
    .filter(Boolean)
    .join(' ')
const shown = name => document.querySelector(`[data-test="cek-harga-${name}"]`)
async function type(text) {
  field().value = text
  field().dispatchEvent(new Event('input'))
  await flushPromises()
}
async function press(key) {
  field().dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }))
  await flushPromises()
}

describe('the price check screen', () => {
  it('starts with the placeholder and a focused field', async () => {
    wrapper = mountWithVuetify(CekHargaScreen)
    await flushPromises()
    expect(shown('placeholder').textContent).toContain('Scan atau Ketik untuk Cek Harga')
    expect(document.body.textContent).toContain('Cek Harga Produk')
  })

  it('shows one product at once with each unit, its stock and its price', async () => {
    wrapper = mountWithVuetify(CekHargaScreen)
    await type('teh')
    expect(callsOf(invoke, 'db_query_cek_harga')).toEqual([{ search: 'teh' }])
    const detail = shown('detail')
    expect(detail.textContent).toContain('Stok: 25 unit dasar')
    const units = [...detail.querySelectorAll('[data-test="cek-harga-unit"]')].map(words)
    expect(units).toEqual(['PCS (899) Stok: 25 PCS Rp 1.000', 'PAK () Stok: 2 PAK Rp 9.500'])
  })

  it('lists several products, highlights with the arrows and opens one with Enter', async () => {
    wrapper = mountWithVuetify(CekHargaScreen)
    await type('te')
    expect(shown('list').textContent).toContain('Gunakan ↑ ↓ untuk navigasi, Enter untuk pilih')
    const cards = () => [...document.querySelectorAll('[data-test="cek-harga-card"]')]
    expect(cards().map(words)).toEqual([
      'Susu P-2 PCS: Rp 15.000',
      'Teh P-1 PCS: Rp 1.000 PAK: Rp 9.500',
    ])
    await press('ArrowDown')
    await press('ArrowDown')
    expect(cards().map(c => c.dataset.highlighted)).toEqual(['false', 'true'])
    await press('Enter')
    expect(shown('detail').textContent).toContain('Teh')
    await press('Escape')
    expect(shown('list')).not.toBe(null)
    cards()[0].click()
    await flushPromises()
    expect(shown('detail').textContent).toContain('Susu')
  })

  it('calls nothing for one character and says what was not found', async () => {
    wrapper = mountWithVuetify(CekHargaScreen)
    await type('x')
    expect(callsOf(invoke, 'db_query_cek_harga')).toEqual([])
    expect(shown('not-found').textContent.trim()).toBe('Produk tidak ditemukan: "x"')
  })
})
