// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { deferred } from '@/testing/deferred'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import ProdukScreen from './ProdukScreen.vue'

const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))
vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(), convertFileSrc: p => `/asset/${encodeURIComponent(p)}` }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const ROWS = [
  { id_produk: 1, kode_produk: 'BRS-1', nama_produk: 'Beras', merk: 'Pandan', stok_dasar: 40, id_kategori: 1, nama_kategori: 'Sembako', id_satuan: 1, nama_satuan: 'PCS', harga_jual: 12500, harga_beli: 11000, is_active: 1 },
  { id_produk: 2, kode_produk: 'AIR-1', nama_produk: 'Air', merk: null, stok_dasar: 0, id_kategori: null, nama_kategori: null, id_satuan: null, nama_satuan: null, harga_jual: 0, harga_beli: 0, is_active: 0 },
]
const DETAIL = {
  id_produk: 1, kode_produk: 'BRS-1', nama_produk: 'Beras', id_kategori: 1, nama_kategori: 'Sembako', merk: 'Pandan', foto: null,
  is_active: true, stok_dasar: 40,
  satuan: [
    { id: 1, id_satuan: 1, nama_satuan: 'PCS', kode_produk: '899', harga_beli: 11000, harga_jual: 12500, konversi: 1, diskon: 0, dipakai: false },
    { id: 2, id_satuan: 2, nama_satuan: 'BOX', kode_produk: null, harga_beli: 54000, harga_jual: 60000, konversi: 5, diskon: 0, dipakai: true },
  ],
}

let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_kategori_list: [{ id_kategori: 1, nama_kategori: 'Sembako' }],
    db_get_products_paginated: { data: ROWS, total: 2, filtered: 2 },
    db_get_produk_detail: DETAIL,
    db_get_data_paths: { media_dir: '/media' },
  }
  answerFrom(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open() {
  wrapper = mountWithVuetify(ProdukScreen, { global: { components: { IconBtn: VBtn, RouterLink: { template: '<a><slot /></a>' } } } })
  await flushPromises()
}

const calls = name => callsOf(invoke, name)
const rows = () => [...document.querySelectorAll('[data-test="produk-row"]')]
const caption = () => document.querySelector('[data-test="count-caption"]').textContent.trim()
const menuItem = title => [...document.querySelectorAll('.v-list-item')].find(i => i.textContent.trim() === title)

describe('product list page', () => {
  it('loads the categories, then page 1 of the active products with the filters as arguments', async () => {
    await open()
    expect(invoke.mock.calls.map(([n]) => n).filter(n => n !== 'db_get_data_paths')).toEqual([
      'db_get_kategori_list',
      'db_get_products_paginated',
    ])
    expect(calls('db_get_products_paginated')).toEqual([
      { page: 1, limit: 250, search: '', sortField: 'nama_produk', sortDir: 'asc', kategori: 0, status: 'aktif' },
    ])
    expect(caption()).toBe('2 produk')
    const [beras, air] = rows().map(r => [...r.children].map(c => c.textContent.replace(/\s+/g, ' ').trim()))
    expect(beras.slice(0, 8)).toEqual(['1', 'BRS-1', 'Beras', 'Pandan', 'Sembako', 'PCS', 'Rp 12.500', '40'])
    expect(air.slice(0, 8)).toEqual(['2', 'AIR-1', 'AirDISC', '—', '—', '—', 'Rp 0', '0'])
  })

  it('sorts by a column head, descending on the second click', async () => {
    await open()
    document.querySelector('[data-test="column-harga"]').click()
    await flushPromises()
    document.querySelector('[data-test="column-harga"]').click()
    await flushPromises()
    expect(calls('db_get_products_paginated').slice(1).map(a => [a.sortField, a.sortDir, a.page])).toEqual([
      ['harga_jual', 'asc', 1],
      ['harga_jual', 'desc', 1],
    ])
  })

  it('says a failed load in a notice and not as an empty list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    answers.db_get_products_paginated = new Error('database is locked')
    await open()
    expect(useToast().state).toMatchObject({ text: 'database is locked', color: 'error' })
    expect(document.body.textContent).not.toContain('Belum ada produk')
  })

  it('offers to clear an active filter when nothing matches', async () => {
    answers.db_get_products_paginated = { data: [], total: 2, filtered: 0 }
    await open()
    expect(document.body.textContent).toContain('Belum ada produk')
    const [, status] = wrapper.findAllComponents({ name: 'VSelect' })
    await status.setValue('discontinue')
    await flushPromises()
    expect(calls('db_get_products_paginated').at(-1)).toMatchObject({ page: 1, status: 'discontinue' })
    expect(document.body.textContent).toContain('Tidak ada produk yang cocok')
    expect(caption()).toBe('2 produk • 0 hasil filter')
    buttonByText('Hapus Filter').click()
    await flushPromises()
    expect(calls('db_get_products_paginated').at(-1)).toMatchObject({ page: 1, search: '', kategori: 0, status: 'aktif' })
  })

  it('shows the detail with its units and deactivates from the row menu', async () => {
    answers.db_set_produk_active = null
    await open()
    rows()[0].click()
    await flushPromises()
    const dialog = document.querySelector('[data-test="produk-detail"]')
    expect(dialog.textContent).toContain('✓ Dijual / Aktif')
    const units = [...dialog.querySelectorAll('[data-test="detail-units"] tbody tr')].map(r =>
      [...r.children].map(c => c.textContent.replace(/\s+/g, ' ').trim()),
    )
    expect(units).toEqual([
      ['PCS', 'dasar', 'Rp 11.000', 'Rp 12.500', '899'],
      ['BOX', '5', 'Rp 54.000', 'Rp 60.000', '—'],
    ])
    rows()[0].querySelector('button[title="Aksi lain"]').click()
    await flushPromises()
    menuItem('Nonaktifkan (Discontinue)').click()
    await flushPromises()
    expect(calls('db_set_produk_active')).toEqual([{ actorId: 7, id: 1, active: false }])
    expect(useToast().state.text).toBe('"Beras" dinonaktifkan')
    expect(calls('db_get_products_paginated').at(-1)).toMatchObject({ page: 1 })
  })

  it('keeps a delete refusal inside the dialog', async () => {
    answers.db_delete_produk = new Error('Produk "Beras" sudah dipakai (3 baris penjualan), sehingga tidak bisa dihapus.')
    await open()
    rows()[0].querySelector('button[title="Aksi lain"]').click()
    await flushPromises()
    menuItem('Hapus').click()
    await flushPromises()
    expect(document.body.textContent).toContain(
      'Produk "Beras" (BRS-1) akan dihapus permanen beserta riwayat stok awal & harganya. Produk yang sudah pernah dijual/dibeli tidak bisa dihapus — nonaktifkan saja.',
    )
    const loads = calls('db_get_products_paginated').length
    buttonByText('Hapus').click()
    await flushPromises()
    expect(document.querySelector('.v-overlay--active .v-alert').textContent).toContain('sudah dipakai (3 baris penjualan)')
    expect(buttonByText('Tutup')).not.toBeNull()
    expect(calls('db_get_products_paginated')).toHaveLength(loads)
  })

  it('opens the adjustment at once on the quantity, keeps "12" typed before the product arrives and saves it in the base unit', async () => {
    answers.db_adjust_stok = 52
    const held = deferred()
    answers.db_get_produk_detail = () => held.promise
    await open()
    rows()[0].querySelector('button[title="Aksi lain"]').click()
    await flushPromises()
    menuItem('Penyesuaian Stok').click()
    await flushPromises()
    const dialog = document.querySelector('[data-test="adjust-dialog"]')
    const qty = dialog.querySelector('input')
    expect(document.activeElement).toBe(qty)
    qty.value = '12'
    qty.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    held.resolve(DETAIL)
    await flushPromises()
    expect(qty.value).toBe('12')
    expect(dialog.textContent).toContain('Stok saat ini: 40 PCS')
    const reason = [...dialog.querySelectorAll('input')].find(i => i.maxLength === 100)
    reason.value = 'Barang datang'
    reason.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    buttonByText('Simpan').click()
    await flushPromises()
    expect(calls('db_adjust_stok')).toEqual([
      { actorId: 7, data: { id_produk: 1, mode: 'tambah', id_satuan: 1, qty: 12, alasan: 'Barang datang' } },
    ])
  })

  it('opens the adjustment with a fresh detail, and Edit opens the edit route', async () => {
    answers.db_adjust_stok = 45
    await open()
    rows()[0].querySelector('button[title="Aksi lain"]').click()
    await flushPromises()
    menuItem('Penyesuaian Stok').click()
    await flushPromises()
    expect(calls('db_get_produk_detail')).toEqual([{ id: 1 }])
    expect(document.querySelector('[data-test="adjust-dialog"]').textContent).toContain('Stok saat ini: 40 PCS')
    rows()[1].querySelector('button[title="Edit"]').click()
    expect(push).toHaveBeenCalledWith({ name: 'master-produk-edit-id', params: { id: 2 } })
  })
})
