// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { useToast } from '@/shell/notifications'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import RiwayatPointScreen from './RiwayatPointScreen.vue'
import { chooseFirstMember } from './memberPickerSteps'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const ANI = { id_member: 3, kode_member: 'MBR-000003', nama: 'Ani', telepon: null, alamat: null, total_point: 1200, total_point_earned: 1500, total_point_used: 300 }
const row = (id, extra = {}) => ({
  id,
  tipe: 'kredit',
  jumlah_point: id,
  saldo_sebelum: 0,
  saldo_sesudah: id,
  keterangan: 'Point dari pembelian',
  jenis_redeem: null,
  expired_at: null,
  created_at: '2025-03-10 14:05:00',
  ...extra,
})

let answers
beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true })
  vi.clearAllMocks()
  answers = {
    db_search_member: [ANI],
    db_get_point_info_member: { id_member: 3, nama: 'Ani', saldo_point: 1125 },
    db_get_point_riwayat: ({ page }) => ({
      data: page === 2 ? [row(1)] : [row(16, { tipe: 'debit', keterangan: null, jenis_redeem: 'hadiah' }), row(15)],
      total: 16,
      page,
      per_page: 15,
      saldo_aktif: 1125,
    }),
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
const entries = () => [...document.querySelectorAll('[data-test="riwayat-row"]')]

async function chooseAni() {
  wrapper = mountWithVuetify(RiwayatPointScreen)
  await flushPromises()
  await chooseFirstMember('ani')
}

describe('point history screen', () => {
  it('shows the summary balance, the cached totals and the first page', async () => {
    await chooseAni()
    expect(calls('db_get_point_info_member')).toEqual([{ idMember: 3 }])
    expect(calls('db_get_point_riwayat')).toEqual([{ idMember: 3, page: 1 }])
    const card = document.querySelector('[data-test="member-card"]').textContent
    expect(document.querySelector('[data-test="saldo-aktif"]').textContent.trim()).toBe('1.125')
    expect(card).toContain('+1.500 pt')
    expect(card).toContain('-300 pt')
    expect(document.querySelector('[data-test="jumlah-log"]').textContent).toBe('16')
    const [debit, credit] = entries()
    expect(debit.textContent).toContain('Point digunakan')
    expect(debit.textContent).toContain('hadiah')
    expect(debit.textContent).toContain('-16 pt')
    expect(credit.textContent).toContain('Point dari pembelian')
    expect(credit.textContent).toContain('Saldo: 15 pt')
  })

  it('pages to the oldest row', async () => {
    await chooseAni()
    const pager = document.querySelector('[data-test="riwayat-pages"]')
    ;[...pager.querySelectorAll('button')].find(b => b.textContent.trim() === '2').click()
    await flushPromises()
    expect(calls('db_get_point_riwayat')).toEqual([
      { idMember: 3, page: 1 },
      { idMember: 3, page: 2 },
    ])
    expect(entries()).toHaveLength(1)
  })

  it('shows 0 when the summary fails and names a failed history load', async () => {
    answers.db_get_point_info_member = new Error('Member tidak ditemukan: Query returned no rows')
    answers.db_get_point_riwayat = new Error('database is locked')
    await chooseAni()
    expect(document.querySelector('[data-test="saldo-aktif"]').textContent.trim()).toBe('0')
    expect(useToast().state.text).toBe('Gagal memuat riwayat: database is locked')
  })
})
