// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import { usePoint } from '../usePoint'
import PointInfoCard from './PointInfoCard.vue'
import RedeemDiskonDialog from './RedeemDiskonDialog.vue'
import TukarHadiahDialog from './TukarHadiahDialog.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  usePoint({ fresh: true })
  answerCommands(invoke, {
    db_preview_point_diskon: ({ jumlahPoint }) => ({ point_digunakan: jumlahPoint, potongan_rupiah: jumlahPoint * 100, saldo_sesudah: 120 - jumlahPoint }),
    db_get_point_hadiah_list: [
      { id: 1, nama_hadiah: 'Payung', deskripsi: '', stok: -1, harga_point: 100, bisa_tukar: true, kekurangan_point: 0 },
      { id: 2, nama_hadiah: 'Tas', deskripsi: 'Tas kain', stok: 3, harga_point: 500, bisa_tukar: false, kekurangan_point: 380 },
    ],
    db_tukar_point_hadiah: new Error('Stok hadiah habis'),
  })
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

const body = () => document.body.textContent.replace(/\s+/g, ' ')

describe('RedeemDiskonDialog', () => {
  it('opens at the minimum and previews at once; an amount above the balance is refused and fetches nothing', async () => {
    vi.useFakeTimers()
    wrapper = mountWithVuetify(RedeemDiskonDialog, { props: { modelValue: false, idMember: 4, saldoPoint: 120, minRedeem: 50 } })
    await wrapper.setProps({ modelValue: true })
    await vi.advanceTimersByTimeAsync(300)
    await flushPromises()
    expect(callsOf(invoke, 'db_preview_point_diskon')).toEqual([{ idMember: 4, jumlahPoint: 50 }])
    expect(document.querySelector('[data-test="redeem-preview"]').textContent).toContain('-Rp 5.000')
    const field = document.querySelector('[data-test="redeem-amount"] input')
    field.value = '130'
    field.dispatchEvent(new Event('input'))
    await vi.advanceTimersByTimeAsync(600)
    await flushPromises()
    expect(body()).toContain('Maksimal 120 point')
    expect(callsOf(invoke, 'db_preview_point_diskon')).toHaveLength(1)
    expect(buttonByText('Terapkan Diskon').disabled).toBe(true)
  })

  it('applies the previewed points and rupiah', async () => {
    wrapper = mountWithVuetify(RedeemDiskonDialog, { props: { modelValue: false, idMember: 4, saldoPoint: 120, minRedeem: 10 } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    buttonByText('Terapkan Diskon').click()
    await flushPromises()
    expect(wrapper.emitted('confirm')).toEqual([[{ point_digunakan: 10, potongan_rupiah: 1_000 }]])
  })
})

describe('RedeemDiskonDialog by keyboard', () => {
  it('opens on the field with the proposal selected, and "50" with Enter at once applies 50 points, never the proposal', async () => {
    wrapper = mountWithVuetify(RedeemDiskonDialog, { props: { modelValue: false, idMember: 4, saldoPoint: 120, minRedeem: 10 } })
    await wrapper.setProps({ modelValue: true })
    const field = document.querySelector('[data-test="redeem-amount"] input')
    expect(document.activeElement).toBe(field)
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 2])
    field.value = '50'
    field.dispatchEvent(new Event('input'))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    await flushPromises()
    expect(wrapper.emitted('confirm')).toEqual([[{ point_digunakan: 50, potongan_rupiah: 5_000 }]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('closes on Escape', async () => {
    wrapper = mountWithVuetify(RedeemDiskonDialog, { props: { modelValue: false, idMember: 4, saldoPoint: 120, minRedeem: 10 } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    document.querySelector('[data-test="redeem-amount"] input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    expect(wrapper.emitted('confirm')).toBeUndefined()
  })
})

describe('PointInfoCard', () => {
  it('keeps "Pakai Point" off below the minimum', async () => {
    wrapper = mountWithVuetify(PointInfoCard, {
      props: { info: { saldo_point: 40, nilai_diskon: 4_000, bisa_redeem_diskon: false, min_redeem_diskon: 50 } },
    })
    await flushPromises()
    expect(body()).toContain('40 pt')
    expect(body()).toContain('Senilai Rp 4.000')
    expect(buttonByText('Pakai Point').disabled).toBe(true)
  })
})

describe('TukarHadiahDialog', () => {
  it('lists rewards, greys out the unaffordable one and keeps a refusal in the confirmation', async () => {
    wrapper = mountWithVuetify(TukarHadiahDialog, { props: { modelValue: false, idMember: 4, saldoPoint: 120 } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(body()).toContain('Stok: Unlimited')
    expect(body()).toContain('Kurang 380 pt')
    expect(body()).toContain('Tanpa deskripsi')
    document.querySelectorAll('[data-test="hadiah-card"]')[0].click()
    await flushPromises()
    expect(body()).toContain('Tukar Payung seharga 100 point?')
    expect(body()).toContain('Saldo setelah: 20 pt')
    buttonByText('Ya, Tukar').click()
    await flushPromises()
    expect(body()).toContain('Stok hadiah habis')
    expect(wrapper.emitted('tukar-sukses')).toBeUndefined()
  })
})
