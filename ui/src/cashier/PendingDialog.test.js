// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import PendingDialog from './PendingDialog.vue'
import { GANTI_KERANJANG, waktuText } from './pendingDialog'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const CART = [{ id_produk: 1, id_satuan: 1, nama_produk: 'Teh', qty: 2, subtotal: 2000 }]
const ROWS = [
  { id: 7, kode_draft: 'DRF-140509', nama_member: 'Ani', catatan: '', total: 12500.5, created_at: '2025-03-10 14:05:09' },
  { id: 3, kode_draft: 'DRF-090000', nama_member: '', catatan: '', total: 1000, created_at: '2025-03-10 09:00:00' },
]

let answers
let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_pending_list: ROWS,
    db_load_pending: { cart: CART, nama_member: 'Ani', catatan: '' },
    db_delete_pending: null,
  }
  answerCommands(invoke, answers)
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const calls = name => callsOf(invoke, name)
const rows = () => [...document.querySelectorAll('[data-test="pending-row"]')]
const cells = row => [...row.querySelectorAll('td')].map(td => td.textContent.trim())

async function open(props = {}) {
  wrapper = mountWithVuetify(PendingDialog, { props: { modelValue: false, confirm: vi.fn(async () => true), ...props } })
  await wrapper.setProps({ modelValue: true })
  await flushPromises()
}

describe('PendingDialog', () => {
  it('lists the held carts each time it opens', async () => {
    await open()
    expect(calls('db_get_pending_list')).toEqual([undefined])
    expect(document.body.textContent).toContain('Transaksi Pending')
    expect(rows().map(cells)).toEqual([
      ['DRF-140509', 'Ani', 'Rp 12.501', '14.05', 'Buka'],
      ['DRF-090000', 'UMUM', 'Rp 1.000', '09.00', 'Buka'],
    ])
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(calls('db_get_pending_list').length).toBe(2)
  })

  it('says so when nothing is held, and a failed list shows its notice and closes', async () => {
    answers.db_get_pending_list = []
    await open()
    expect(document.querySelector('[data-test="pending-empty"]').textContent.trim()).toBe('Tidak ada transaksi pending')
    wrapper.unmount()
    answers.db_get_pending_list = new Error('database is locked')
    await open()
    expect(useToast().state.text).toBe('Gagal memuat draft')
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('takes a held cart back at once when the cart on screen is empty', async () => {
    const confirm = vi.fn(async () => true)
    await open({ confirm, cartEmpty: true })
    buttonByText('Buka').click()
    await flushPromises()
    expect(confirm).not.toHaveBeenCalled()
    expect(calls('db_load_pending')).toEqual([{ pendingId: 7 }])
    expect(wrapper.emitted('loaded')).toEqual([[CART]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    expect(useToast().state.text).toBe('Draft dimuat')
  })

  it('asks before replacing a cart that is not empty and stops on "Batal"', async () => {
    const confirm = vi.fn(async () => false)
    await open({ confirm, cartEmpty: false })
    buttonByText('Buka').click()
    await flushPromises()
    expect(confirm).toHaveBeenCalledWith(GANTI_KERANJANG)
    expect(GANTI_KERANJANG).toEqual({
      title: 'Ganti Keranjang?',
      text: 'Keranjang saat ini akan diganti.',
      confirmText: 'Ya, Ganti',
      cancelText: 'Batal',
    })
    expect(calls('db_load_pending')).toEqual([])
    expect(wrapper.emitted('loaded')).toBeUndefined()
    confirm.mockResolvedValue(true)
    buttonByText('Buka').click()
    await flushPromises()
    expect(wrapper.emitted('loaded')).toEqual([[CART]])
  })

  it('answers an absent cart with an empty one and shows a failed load with its text', async () => {
    answers.db_load_pending = { nama_member: 'Ani', catatan: '' }
    await open()
    buttonByText('Buka').click()
    await flushPromises()
    expect(wrapper.emitted('loaded')).toEqual([[[]]])
    answers.db_load_pending = new Error('Query returned no rows')
    wrapper.unmount()
    await open()
    buttonByText('Buka').click()
    await flushPromises()
    expect(useToast().state.text).toBe('Gagal muat draft: Query returned no rows')
    expect(wrapper.emitted('loaded')).toBeUndefined()
    expect(rows().length).toBe(2)
  })

  it('deletes a row without asking and keeps it on failure', async () => {
    await open()
    document.querySelector('[data-test="pending-delete"]').click()
    await flushPromises()
    expect(calls('db_delete_pending')).toEqual([{ pendingId: 7 }])
    expect(rows().map(r => cells(r)[0])).toEqual(['DRF-090000'])
    expect(wrapper.emitted('deleted')).toEqual([[7]])
    answers.db_delete_pending = new Error('disk I/O error')
    document.querySelector('[data-test="pending-delete"]').click()
    await flushPromises()
    expect(useToast().state.text).toBe('Gagal hapus draft')
    expect(rows().length).toBe(1)
  })

  it('writes the time as hour and minute', () => {
    expect(waktuText('2025-03-10 07:04:59')).toBe('07.04')
    expect(waktuText(null)).toBe('')
  })
})
