// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ref } from 'vue'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import { DRAFT_KEY } from './formPembelian'
import FormpembelianScreen from './FormpembelianScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ useAuth: () => ({ userId: ref(1), isAdmin: ref(true) }) }))
const push = vi.fn()
vi.mock('vue-router', () => ({ useRouter: () => ({ push }) }))

const LINE = {
  id_produk: 3,
  nama_produk: 'Gula',
  id_satuan: 2,
  nama_satuan: 'BOX',
  konversi: 12,
  id_produk_satuan: null,
  qty: 2,
  harga_beli: 24_000,
  harga_jual: 30_000,
  subtotal: 48_000,
}

let answers
beforeEach(() => {
  vi.clearAllMocks()
  window.localStorage.clear()
  answers = {
    db_generate_no_faktur: 'PBL/20260305/0001',
    db_get_pembelian_detail: {
      id_pembelian: 9,
      id_supplier: 4,
      nama_supplier: 'PT Sumber',
      no_faktur: 'F-9',
      total_item: 1,
      total_harga: 48_000,
      diskon: 500,
      bayar: 1_000,
      status: 'selesai',
      void_reason: null,
      created_at: '2026-03-01 10:00:00',
      detail: [LINE],
      jatuh_tempo: '2030-01-05',
    },
    db_update_pembelian: [],
    db_insert_pembelian: 10,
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

async function open(props = {}) {
  wrapper = mountWithVuetify(FormpembelianScreen, { props, global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const calls = name => invoke.mock.calls.filter(([n]) => n === name).map(([, args]) => args)
const field = label =>
  document.getElementById([...document.querySelectorAll('label')].find(l => l.textContent === label && l.htmlFor).htmlFor)
async function click(text) {
  const target = buttonByText(text) ?? [...document.querySelectorAll('.v-chip')].find(c => c.textContent.trim() === text)
  target.click()
  await flushPromises()
}

describe('purchase form', () => {
  it('saves an unchanged edit with the stored discount, paid amount and due date', async () => {
    await open({ id: '9' })
    expect(calls('db_get_pembelian_detail')).toEqual([{ idPembelian: 9 }])
    expect(calls('db_generate_no_faktur')).toEqual([])
    expect(document.body.textContent).toContain('Edit Pembelian')
    await click('Update')
    expect(field('Bayar *').value).toBe('1.000')
    expect(field('Diskon').value).toBe('500')
    await click('Update Pembelian')
    expect(calls('db_update_pembelian')).toEqual([
      {
        idPembelian: 9,
        actorId: 1,
        idSupplier: 4,
        noFaktur: 'F-9',
        diskon: 500,
        bayar: 1_000,
        jatuhTempo: '2030-01-05',
        items: [{ ...LINE }],
      },
    ])
    expect(window.localStorage.getItem(DRAFT_KEY)).toBeNull()
  })

  it('restores a draft and posts it as a full debt with its due date', async () => {
    window.localStorage.setItem(
      DRAFT_KEY,
      JSON.stringify({ items: [LINE], supplier: { id_supplier: 4, nama: 'PT Sumber' }, noFaktur: 'F-1', savedAt: Date.now() }),
    )
    await open()
    expect(document.body.textContent).toContain('Draft pembelian dipulihkan')
    expect(calls('db_generate_no_faktur')).toEqual([])
    await click('Selesai & Simpan')
    expect(field('Bayar *').value).toBe('48.000')
    expect(buttonByText('Selesai').disabled).toBe(false)
    await click('Hutang penuh')
    const due = field('Jatuh tempo')
    due.value = '2030-02-01'
    due.dispatchEvent(new Event('input'))
    await flushPromises()
    await click('Selesai')
    const [args] = calls('db_insert_pembelian')
    expect(args).toMatchObject({ actorId: 1, idSupplier: 4, noFaktur: 'F-1', diskon: 0, bayar: 0, jatuhTempo: '2030-02-01' })
    expect(window.localStorage.getItem(DRAFT_KEY)).toBeNull()
  })

  it('makes a local number when the program proposes none, and keeps the dialog open on a refusal', async () => {
    answers.db_generate_no_faktur = () => Promise.reject('database is locked')
    window.localStorage.setItem(
      DRAFT_KEY,
      JSON.stringify({ items: [LINE], supplier: { id_supplier: 4, nama: 'PT Sumber' }, noFaktur: '', savedAt: Date.now() }),
    )
    await open()
    expect(document.body.textContent).toContain('Pembelian Baru')
    expect(document.querySelector('input[placeholder="PBL/YYYYMMDD/XXXX"]').value).toMatch(/^PBL\/\d{8}\/\d{4}$/)
    answers.db_insert_pembelian = () => Promise.reject('No faktur F-1 sudah dipakai pembelian lain')
    await click('Selesai & Simpan')
    await click('Pas')
    await click('Selesai')
    expect(document.body.textContent).toContain('Gagal simpan: No faktur F-1 sudah dipakai pembelian lain')
    expect(document.querySelector('[data-test="pay-dialog"]')).not.toBeNull()
    expect(window.localStorage.getItem(DRAFT_KEY)).not.toBeNull()
  })
})
