// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { useToast } from '@/shell/notifications'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import PointSettingScreen from './PointSettingScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const STORED = {
  id: 1,
  is_active: 1,
  nominal_per_point: 5000,
  allow_diskon: 0,
  nilai_per_point: 200,
  min_redeem_diskon: 20,
  allow_hadiah: 1,
  min_redeem_hadiah: 40,
  expired_hari: 30,
  point_saat_diskon: 0,
}

let answers
beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  answers = { db_get_point_setting: STORED, db_save_point_setting: null }
  answerCommands(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const calls = name => callsOf(invoke, name)
const input = label =>
  [...document.querySelectorAll('label')]
    .find(l => l.textContent.trim() === label)
    .closest('.v-field')
    .querySelector('input')

async function open() {
  wrapper = mountWithVuetify(PointSettingScreen)
  await flushPromises()
}

describe('point settings screen', () => {
  it('shows the stored values, greying the discount fields while the switch is off', async () => {
    await open()
    expect(input('Nominal per Point (Rp)').value).toBe('5.000')
    expect(input('Nilai per Point (Rp)').disabled).toBe(true)
    expect(input('Minimal Point untuk Redeem Diskon').disabled).toBe(true)
    expect(document.body.textContent).toContain('Contoh: Belanja Rp 15.000')
    expect(document.querySelector('[data-test="expiry-note"]').textContent.replace(/\s+/g, ' ').trim()).toBe(
      'Point kadaluarsa setelah 30 hari sejak diperoleh',
    )
  })

  it('saves all nine fields as numbers, an emptied one as 0', async () => {
    await open()
    const nominal = input('Nominal per Point (Rp)')
    nominal.value = ''
    nominal.dispatchEvent(new Event('input'))
    const expiry = input('Expired setelah (hari)')
    expiry.value = '0'
    expiry.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(document.querySelector('[data-test="expiry-note"]').textContent).toContain('tidak pernah kadaluarsa')
    buttonByText('Simpan Setting').click()
    await flushPromises()
    expect(calls('db_save_point_setting')).toEqual([
      {
        data: {
          is_active: 1,
          nominal_per_point: 0,
          allow_diskon: 0,
          nilai_per_point: 200,
          min_redeem_diskon: 20,
          allow_hadiah: 1,
          min_redeem_hadiah: 40,
          expired_hari: 0,
          point_saat_diskon: 0,
        },
      },
    ])
    expect(useToast().state.text).toBe('Setting point berhasil disimpan!')
  })

  it('keeps the starting values when the settings cannot be read', async () => {
    answers.db_get_point_setting = new Error('Query returned no rows')
    await open()
    expect(useToast().state.text).toBe('Gagal memuat setting: Query returned no rows')
    expect(input('Nominal per Point (Rp)').value).toBe('10.000')
  })
})
