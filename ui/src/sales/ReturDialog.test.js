// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { deferred } from '@/testing/deferred'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import ReturDialog from './ReturDialog.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const KANDIDAT = {
  id_penjualan: 'INV-20250310-0001',
  created_at: '2025-03-10 10:00:00',
  total_harga: 29000,
  sudah_direfund: 0,
  nama_member: null,
  baris: [
    { id_produk: 1, id_satuan: 1, kode_produk: 'P-A', nama_produk: 'Apel', nama_satuan: 'PCS', harga_jual: 4666, terjual: 3, sudah_diretur: 0, sisa: 3 },
    { id_produk: 1, id_satuan: 2, kode_produk: 'P-A', nama_produk: 'Apel', nama_satuan: 'PAK', harga_jual: 15000, terjual: 1, sudah_diretur: 1, sisa: 0 },
  ],
}

let wrapper
beforeEach(() => vi.clearAllMocks())
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(answers, idPenjualan = 'INV-20250310-0001') {
  answerFrom(invoke, { db_get_kandidat_retur: KANDIDAT, ...answers })
  wrapper = mountWithVuetify(ReturDialog, { props: { modelValue: true, idPenjualan } })
  await flushPromises()
}

// Types into a field as a person does: focus moves to it first, so the field
// left before it is blurred.
async function type(el, value) {
  el.focus()
  el.value = value
  el.dispatchEvent(new Event('input', { bubbles: true }))
  await flushPromises()
}

const quantityInputs = () => [...document.querySelectorAll('[data-test="retur-jumlah"] input')]

describe('ReturDialog', () => {
  it('lists the candidates and posts the chosen quantities with the trimmed reason', async () => {
    const saved = { id_retur: 3, no_retur: 'RTR-20250310-0001', total_refund: 9332 }
    await open({ db_create_retur: saved })
    expect(callsOf(invoke, 'db_get_kandidat_retur')).toEqual([{ actorId: 1, idPenjualan: 'INV-20250310-0001' }])
    expect(document.querySelectorAll('[data-test="retur-baris"]')).toHaveLength(2)
    expect(quantityInputs()[1].disabled).toBe(true)

    await type(quantityInputs()[0], '7')
    expect(document.querySelector('[data-test="retur-total"]').textContent).toBe('Rp 13.998')
    // A point is the thousands mark: "2.9" is no figure, so the field says so
    // and nothing is returned from the line.
    await type(quantityInputs()[0], '2.9')
    expect(document.querySelector('[data-test="retur-baris"]').textContent).toContain('Angka tidak valid')
    expect(document.querySelector('[data-test="retur-total"]').textContent).toBe('Rp 0')
    await type(document.querySelector('textarea'), 'Barang rusak')
    expect(quantityInputs()[0].value).toBe('2.9')
    expect(buttonByText('Proses retur').disabled).toBe(true)
    await type(quantityInputs()[0], '2')
    expect(document.querySelector('[data-test="retur-baris"]').textContent).not.toContain('Angka tidak valid')
    expect(document.querySelector('[data-test="retur-total"]').textContent).toBe('Rp 9.332')
    await type(document.querySelector('textarea'), 'ab')
    expect(buttonByText('Proses retur').disabled).toBe(true)
    await type(document.querySelector('textarea'), '  Barang rusak ')
    expect(buttonByText('Proses retur').disabled).toBe(false)

    buttonByText('Proses retur').click()
    buttonByText('Proses retur').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_create_retur')).toEqual([
      {
        data: {
          actor_id: 1,
          id_penjualan: 'INV-20250310-0001',
          alasan: 'Barang rusak',
          items: [{ id_produk: 1, id_satuan: 1, jumlah: 2 }],
        },
      },
    ])
    expect(wrapper.emitted('saved')).toEqual([[saved]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('draws the reason at once, and a reason typed before the lines arrive stays', async () => {
    const held = deferred()
    answerFrom(invoke, { db_get_kandidat_retur: () => held.promise })
    wrapper = mountWithVuetify(ReturDialog, { props: { modelValue: true, idPenjualan: 'INV-20250310-0001' } })
    await flushPromises()
    const reason = document.querySelector('[data-test="retur-alasan"] textarea')
    expect(reason).not.toBeNull()
    await type(reason, 'Barang rusak')
    held.resolve(KANDIDAT)
    await flushPromises()
    expect(document.querySelectorAll('[data-test="retur-baris"]')).toHaveLength(2)
    expect(document.querySelector('[data-test="retur-alasan"] textarea').value).toBe('Barang rusak')
  })

  it('sends nothing more on a second press while saving', async () => {
    const posting = deferred()
    await open({ db_create_retur: () => posting.promise })
    await type(quantityInputs()[0], '1')
    await type(document.querySelector('textarea'), 'Barang rusak')
    buttonByText('Proses retur').click()
    await flushPromises()
    buttonByText('Proses retur').click()
    await flushPromises()
    expect(callsOf(invoke, 'db_create_retur')).toHaveLength(1)
    posting.resolve({ id_retur: 1, no_retur: 'RTR-1', total_refund: 4666 })
    await flushPromises()
    expect(wrapper.emitted('saved')).toHaveLength(1)
  })

  it('shows a refusal and keeps the dialog and the quantities', async () => {
    await open({ db_create_retur: new Error('Total refund melebihi total transaksi') })
    await type(quantityInputs()[0], '1')
    await type(document.querySelector('textarea'), 'Barang rusak')
    buttonByText('Proses retur').click()
    await flushPromises()
    expect(document.querySelector('[data-test="retur-error"]').textContent).toContain('Total refund melebihi total transaksi')
    expect(wrapper.emitted('saved')).toBeUndefined()
    expect(quantityInputs()[0].value).toBe('1')
  })

  it('shows a candidate failure with no table', async () => {
    await open({ db_get_kandidat_retur: new Error('Transaksi ini sudah di-void, tidak dapat diretur') })
    expect(document.querySelector('[data-test="retur-error"]').textContent).toContain('sudah di-void')
    expect(document.querySelectorAll('[data-test="retur-baris"]')).toHaveLength(0)
    expect(buttonByText('Proses retur').disabled).toBe(true)
  })

  it('drops the candidates of a sale no longer shown', async () => {
    const first = deferred()
    answerFrom(invoke, { db_get_kandidat_retur: args => (args.idPenjualan === 'INV-A' ? first.promise : KANDIDAT) })
    wrapper = mountWithVuetify(ReturDialog, { props: { modelValue: true, idPenjualan: 'INV-A' } })
    await flushPromises()
    await wrapper.setProps({ idPenjualan: 'INV-20250310-0001' })
    await flushPromises()
    first.resolve({ ...KANDIDAT, baris: [] })
    await flushPromises()
    expect(document.querySelectorAll('[data-test="retur-baris"]')).toHaveLength(2)
  })
})
