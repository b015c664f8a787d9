// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { useToast } from '@/shell/notifications'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import TukarHadiahScreen from './TukarHadiahScreen.vue'
import { chooseFirstMember, typeMemberSearch } from './memberPickerSteps'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const ANI = { id_member: 3, kode_member: 'MBR-000003', nama: 'Ani', telepon: '0812', alamat: null, total_point: 60, total_point_earned: 90, total_point_used: 30 }
const GELAS = { id: 1, nama_hadiah: 'Gelas', deskripsi: 'Kaca', foto: null, harga_point: 25, stok: -1, is_active: 1 }
const PAYUNG = { id: 2, nama_hadiah: 'Payung', deskripsi: null, foto: null, harga_point: 80, stok: 2, is_active: 1 }
const KAOS = { id: 3, nama_hadiah: 'Kaos', deskripsi: null, foto: null, harga_point: 10, stok: 0, is_active: 1 }

let answers
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  vi.clearAllMocks()
  answers = {
    db_search_member: [ANI],
    db_get_point_hadiah_list: [KAOS, GELAS, PAYUNG],
    db_tukar_point_hadiah: { sukses: true, message: 'Berhasil menukar 25 pt dengan \'Gelas\'', saldo_sesudah: 30 },
  }
  answerCommands(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

const calls = name => callsOf(invoke, name)
const cards = () => [...document.querySelectorAll('[data-test="reward-card"]')]
const cardButton = card => card.querySelector('button')

async function chooseAni() {
  wrapper = mountWithVuetify(TukarHadiahScreen)
  await flushPromises()
  await chooseFirstMember('an')
}

describe('reward exchange screen', () => {
  it('asks for a member first and searches from two characters on', async () => {
    wrapper = mountWithVuetify(TukarHadiahScreen)
    await flushPromises()
    expect(document.querySelector('[data-test="tukar-empty"]').textContent).toContain(
      'Pilih member untuk melihat hadiah yang bisa ditukar',
    )
    await typeMemberSearch('a')
    expect(calls('db_search_member')).toEqual([])
  })

  it('judges every card against the shown balance', async () => {
    await chooseAni()
    expect(calls('db_search_member')).toEqual([{ search: 'an' }])
    expect(calls('db_get_point_hadiah_list')).toEqual([{ idMember: 3 }])
    expect(document.querySelector('[data-test="tukar-saldo"]').textContent).toBe('60')
    const [kaos, gelas, payung] = cards()
    expect(kaos.textContent).toContain('Habis')
    expect(kaos.textContent).not.toContain('Kurang')
    expect(cardButton(kaos).disabled).toBe(true)
    expect(gelas.textContent).toContain('Unlimited')
    expect(cardButton(gelas).textContent.trim()).toBe('Tukar Sekarang')
    expect(payung.textContent).toContain('Stok: 2')
    expect(payung.textContent).toContain('Kurang 20 pt')
    expect(cardButton(payung).textContent.trim()).toBe('Tidak Bisa Tukar')
  })

  // The ledger's balance after the exchange (5 pt expired meanwhile), not the
  // shown one less the price.
  it('shows the balance the exchange answers and loads the rewards again', async () => {
    await chooseAni()
    cardButton(cards()[1]).click()
    await flushPromises()
    expect(document.body.textContent).toContain('Saldo setelah: 35 pt')
    buttonByText('Ya, Tukar Sekarang').click()
    await flushPromises()
    expect(calls('db_tukar_point_hadiah')).toEqual([{ idMember: 3, idHadiah: 1 }])
    expect(useToast().state.text).toBe('Hadiah "Gelas" berhasil ditukar!')
    expect(document.querySelector('[data-test="tukar-saldo"]').textContent).toBe('30')
    expect(calls('db_get_point_hadiah_list')).toHaveLength(2)
  })

  it('shows a refusal and keeps the balance and the dialog', async () => {
    answers.db_tukar_point_hadiah = { sukses: false, message: 'Point tidak cukup. Saldo: 10 pt, dibutuhkan: 25 pt', saldo_sesudah: 10 }
    await chooseAni()
    cardButton(cards()[1]).click()
    await flushPromises()
    buttonByText('Ya, Tukar Sekarang').click()
    await flushPromises()
    expect(useToast().state.text).toBe('Gagal tukar hadiah: Point tidak cukup. Saldo: 10 pt, dibutuhkan: 25 pt')
    expect(document.querySelector('[data-test="tukar-saldo"]').textContent).toBe('60')
    expect(buttonByText('Ya, Tukar Sekarang')).not.toBeNull()
  })
})
