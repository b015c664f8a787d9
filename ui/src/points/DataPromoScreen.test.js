// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { deferred } from '@/testing/deferred'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import DataPromoScreen from './DataPromoScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 7, useAuth: () => ({ userId: { value: 7 } }) }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const BELI = {
  id: 3,
  kode: 'PRM-000003',
  nama: '<b>Beli 2</b>',
  tipe: 'buy_get',
  prioritas: 2,
  start_at: null,
  end_at: null,
  is_active: 1,
  rules_count: 1,
  created_at: '2024-05-01 08:00:00',
  updated_at: '2024-05-01 08:00:00',
}
const HEMAT = { ...BELI, id: 4, kode: 'HEMAT', nama: 'Hemat', tipe: 'diskon', is_active: 0, rules_count: 2 }
const DETAIL = {
  ...BELI,
  rules: [
    {
      id: 11,
      id_produk: 7,
      nama_produk: 'Kopi',
      id_satuan: 1,
      nama_satuan: 'PCS',
      beli_qty: 2,
      tipe_diskon: 'none',
      diskon_value: null,
      bonuses: [{ id: 21, id_produk: 8, nama_produk: 'Teh', id_satuan: 1, nama_satuan: 'PCS', bonus_qty: 1, harga_tebus: 0, is_multiple: 1 }],
    },
  ],
}
const UNITS = [{ id_satuan: 1, nama_satuan: 'PCS', konversi: 1, harga_jual: 5000, harga_beli: 0, stok_satuan: 1 }]

let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_promos: [BELI, HEMAT],
    db_get_promo_detail: DETAIL,
    db_get_product_units: UNITS,
    db_search_produk_promo: [],
    db_generate_kode_promo: 'PRM-000005',
    db_set_promo_active: null,
    db_delete_promo: null,
    db_save_promo: 3,
  }
  answerFrom(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function open() {
  wrapper = mountWithVuetify(DataPromoScreen)
  await flushPromises()
}

const calls = name => callsOf(invoke, name)
const cards = () => [...document.querySelectorAll('[data-test="promo-card"]')]
const names = () => cards().map(c => c.querySelector('[data-test="promo-name"]').textContent)
const button = (card, title) => card.querySelector(`button[title="${title}"]`)

describe('promotion list', () => {
  it('lists the cards as text, with their status, chips and rule count', async () => {
    await open()
    expect(calls('db_get_promos')).toEqual([{ search: '', filterStatus: '' }])
    expect(document.querySelector('[data-test="promo-caption"]').textContent).toBe('2 promo tersedia')
    expect(names()).toEqual(['<b>Beli 2</b>', 'Hemat'])
    // A name too long for its card is cut, and whole on hover.
    expect(cards()[0].querySelector('[data-test="promo-name"]').title).toBe('<b>Beli 2</b>')
    expect(cards()[0].textContent).toContain('PRM-000003')
    expect(cards()[0].textContent).toContain('Prioritas 2')
    expect(cards()[0].textContent).toContain('Buy Get')
    expect(cards()[0].textContent).toContain('1 Rule')
    expect(cards()[0].querySelector('[data-test="promo-period"]')).toBeNull()
    expect(cards()[1].querySelector('[data-test="promo-status"]').textContent.trim()).toBe('Nonaktif')
    expect(button(cards()[1], 'Aktifkan')).not.toBeNull()
  })

  it('searches 350 ms after the last key stroke with the trimmed text', async () => {
    vi.useFakeTimers()
    await open()
    const input = document.querySelector('[data-test="promo-search"] input')
    for (const text of ['a', 'ab', 'abc ']) {
      input.value = text
      input.dispatchEvent(new Event('input'))
      await vi.advanceTimersByTimeAsync(100)
    }
    expect(calls('db_get_promos')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(250)
    expect(calls('db_get_promos')).toEqual([
      { search: '', filterStatus: '' },
      { search: 'abc', filterStatus: '' },
    ])
  })

  it('queues a reload asked for during a load and keeps the cards when a load fails', async () => {
    await open()
    const held = deferred()
    answers.db_get_promos = () => held.promise
    buttonByText('Refresh').click()
    await flushPromises()
    buttonByText('Refresh')?.click()
    await flushPromises()
    expect(calls('db_get_promos')).toHaveLength(2)
    answers.db_get_promos = () => Promise.reject('Database terkunci')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    held.resolve([BELI])
    await flushPromises()
    expect(calls('db_get_promos')).toHaveLength(3)
    expect(useToast().state.text).toBe('Gagal memuat data promo: Database terkunci')
    expect(names()).toEqual(['<b>Beli 2</b>', 'Hemat'])
  })

  it('switches a promotion and reloads; a refusal is an error notification', async () => {
    await open()
    button(cards()[0], 'Nonaktifkan').click()
    await flushPromises()
    expect(calls('db_set_promo_active')).toEqual([{ actorId: 7, id: 3, active: false }])
    expect(useToast().state.text).toBe('Promo dinonaktifkan')
    expect(calls('db_get_promos')).toHaveLength(2)
    answers.db_set_promo_active = new Error('Aksi ini hanya untuk Admin')
    button(cards()[1], 'Aktifkan').click()
    await flushPromises()
    expect(calls('db_set_promo_active')[1]).toEqual({ actorId: 7, id: 4, active: true })
    expect(useToast().state.text).toBe('Aksi ini hanya untuk Admin')
    expect(useToast().state.color).toBe('error')
  })

  it('opens the detail and deletes from it after the question', async () => {
    await open()
    cards()[0].click()
    await flushPromises()
    expect(calls('db_get_promo_detail')).toEqual([{ promoId: 3 }])
    const dialog = document.querySelector('[data-test="promo-detail"]')
    expect(dialog.querySelector('[data-test="promo-detail-period"]').textContent.trim()).toBe('— s/d —')
    const bonus = dialog.querySelector('[data-test="promo-detail-bonus"]')
    expect([...bonus.children].map(c => c.textContent.replace(/\s+/g, ' ').trim())).toEqual([
      'Teh',
      '1 PCS · GRATIS',
      'Kelipatan',
    ])
    ;[...dialog.querySelectorAll('button')].find(b => b.textContent.trim() === 'Hapus').click()
    await flushPromises()
    expect(document.body.textContent).toContain(
      'Promo "<b>Beli 2</b>" (PRM-000003) beserta semua aturan dan bonusnya akan dihapus permanen.',
    )
    const confirm = [...document.querySelectorAll('.v-dialog button')].filter(b => b.textContent.trim() === 'Hapus').pop()
    confirm.click()
    await flushPromises()
    expect(calls('db_delete_promo')).toEqual([{ actorId: 7, id: 3 }])
    expect(useToast().state.text).toBe('Promo dihapus')
    expect(calls('db_get_promos')).toHaveLength(2)
  })

  it('opens the form for editing with the units of every product, and saves it back', async () => {
    await open()
    button(cards()[0], 'Ubah').click()
    await flushPromises()
    expect(calls('db_get_product_units')).toEqual([{ idProduk: 7 }, { idProduk: 8 }])
    buttonByText('Simpan').click()
    await flushPromises()
    expect(calls('db_save_promo')).toEqual([
      {
        actorId: 7,
        data: {
          id: 3,
          kode: 'PRM-000003',
          nama: '<b>Beli 2</b>',
          tipe: 'buy_get',
          prioritas: 2,
          start_at: null,
          end_at: null,
          is_active: true,
          rules: [
            {
              id: 11,
              id_produk: 7,
              id_satuan: 1,
              beli_qty: 2,
              tipe_diskon: 'none',
              diskon_value: null,
              bonuses: [{ id: 21, id_produk: 8, id_satuan: 1, bonus_qty: 1, harga_tebus: null, is_multiple: true }],
            },
          ],
        },
      },
    ])
    expect(useToast().state.text).toBe('Promo diperbarui')
    expect(calls('db_get_promos')).toHaveLength(2)
  })

  it('opens the edit form at once: a name typed and saved before the promotion is in is saved with the rest of it', async () => {
    const detail = deferred()
    answers.db_get_promo_detail = () => detail.promise
    await open()
    button(cards()[0], 'Ubah').click()
    await flushPromises()
    const nama = [...document.querySelectorAll('[data-test="promo-form"] label')].find(l => l.textContent.startsWith('Nama promo')).control
    nama.value = 'Beli 2 Gratis 1'
    nama.dispatchEvent(new Event('input', { bubbles: true }))
    buttonByText('Simpan').click()
    await flushPromises()
    expect(calls('db_save_promo')).toEqual([])
    detail.resolve(DETAIL)
    await flushPromises()
    expect(calls('db_save_promo').map(c => [c.data.id, c.data.kode, c.data.nama, c.data.rules.length])).toEqual([[3, 'PRM-000003', 'Beli 2 Gratis 1', 1]])
  })

  it('checks a new promotion on the page and shows the save refusal in the form', async () => {
    await open()
    buttonByText('Tambah Promo').click()
    await flushPromises()
    expect(calls('db_generate_kode_promo')).toHaveLength(1)
    expect(document.querySelector('[data-test="promo-form"] input').getAttribute('placeholder')).toBe('PRM-000005')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(document.querySelector('[data-test="promo-form-error"]').textContent.trim()).toBe('Nama promo wajib diisi')
    expect(calls('db_save_promo')).toHaveLength(0)
  })
})
