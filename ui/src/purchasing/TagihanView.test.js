// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { deferred } from '@/testing/deferred'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import TagihanView from './TagihanView.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const bill = (over = {}) => ({
  id_ref: '12',
  tanggal: '2026-03-01 10:00:00',
  pihak: 'PT Sumber',
  telepon: null,
  tagihan: 100_000,
  uang_muka: 20_000,
  dibayar: 30_000,
  retur: 0,
  sisa: 50_000,
  jatuh_tempo: '2026-03-02',
  terlambat: true,
  ...over,
})

let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_tagihan: { data: [bill()], total: 41, total_sisa: 50_000, jumlah_terlambat: 1 },
    db_get_tagihan_detail: { header: bill(), cicilan: [] },
    db_bayar_tagihan: 7,
  }
  invoke.mockImplementation(async (name, args) => {
    const answer = answers[name]
    if (typeof answer === 'function') return answer(args)
    return answer
  })
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function open(jenis = 'hutang') {
  wrapper = mountWithVuetify(TagihanView, { props: { jenis }, global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const calls = name => invoke.mock.calls.filter(([n]) => n === name).map(([, args]) => args)
const text = () => document.body.textContent
// A field's input, by its label (the component set draws a second, floating label).
const field = label =>
  document.getElementById([...document.querySelectorAll('label')].find(l => l.textContent === label && l.htmlFor).htmlFor)

describe('credit page', () => {
  it('loads once on opening and shows the figures, rows and three pages of 41 bills', async () => {
    await open()
    expect(calls('db_get_tagihan')).toEqual([
      { actorId: 1, jenis: 'hutang', search: '', status: 'belum', page: 1, limit: 20 },
    ])
    expect(text()).toContain('Hutang Supplier')
    expect(text()).toContain('Total hutang belum lunas')
    expect(text()).toContain('1 tagihan')
    expect(text()).toContain('terlambat')
    expect(text()).toContain('Rp 50.000') // paid: 20,000 + 30,000 + 0
    expect(document.querySelectorAll('.v-pagination__item').length).toBe(3)
  })

  it('searches 300 ms after the last keystroke, on page 1, and drops a slower older reply', async () => {
    vi.useFakeTimers()
    const slow = deferred()
    await open()
    answers.db_get_tagihan = args => (args.search === 'su' ? slow.promise : { data: [bill({ id_ref: '99' })], total: 1 })
    const input = wrapper.find('input')
    await input.setValue('su')
    vi.advanceTimersByTime(300)
    await input.setValue('sum')
    vi.advanceTimersByTime(299)
    expect(calls('db_get_tagihan').length).toBe(2)
    vi.advanceTimersByTime(1)
    await flushPromises()
    slow.resolve({ data: [bill({ id_ref: 'OLD' })], total: 1 })
    await flushPromises()
    expect(calls('db_get_tagihan').map(a => [a.search, a.page])).toEqual([
      ['', 1],
      ['su', 1],
      ['sum', 1],
    ])
    expect(text()).toContain('99')
    expect(text()).not.toContain('OLD')
  })

  it('shows the empty state and one page without bills', async () => {
    answers.db_get_tagihan = { data: [], total: 0, total_sisa: 0, jumlah_terlambat: 0 }
    await open('piutang')
    expect(text()).toContain('Tidak ada tagihan')
    expect(document.querySelectorAll('.v-pagination__item').length).toBe(1)
  })

  it('refuses an amount of zero or no figure itself, sends 50.000 as 50000 and hides the pay form after the last instalment', async () => {
    await open()
    buttonByText('Bayar').click()
    await flushPromises()
    expect(calls('db_get_tagihan_detail')).toEqual([{ actorId: 1, jenis: 'hutang', idRef: '12' }])
    const amount = field('Jumlah bayar')
    expect(amount.value).toBe('50.000')
    const typeAmount = async typed => {
      amount.focus()
      amount.value = typed
      amount.dispatchEvent(new Event('input', { bubbles: true }))
      await flushPromises()
    }
    await typeAmount('0')
    buttonByText('Catat bayar').click()
    await flushPromises()
    expect(text()).toContain('Jumlah harus lebih dari 0')
    expect(calls('db_bayar_tagihan')).toEqual([])

    // A point is the thousands mark, so "50000.4" is no figure: the field says
    // so and nothing is paid.
    await typeAmount('50000.4')
    expect(amount.value).toBe('50000.4')
    expect(text()).toContain('Angka tidak valid')
    buttonByText('Catat bayar').click()
    await flushPromises()
    expect(calls('db_bayar_tagihan')).toEqual([])

    await typeAmount('50.000')
    expect(text()).not.toContain('Angka tidak valid')
    answers.db_get_tagihan_detail = {
      header: bill({ sisa: 0, dibayar: 80_000 }),
      cicilan: [{ id: 7, jumlah: 50_000, tanggal: '2026-03-05', catatan: null, nama_user: 'Admin', status: 'aktif', batal_reason: null }],
    }
    buttonByText('Catat bayar').click()
    await flushPromises()
    const [payment] = calls('db_bayar_tagihan')
    expect(payment).toMatchObject({ actorId: 1, jenis: 'hutang', idRef: '12', jumlah: 50_000, catatan: null })
    expect(payment.tanggal).toMatch(/^\d{4}-\d{2}-\d{2}$/)
    expect(document.querySelector('[data-test="pay-form"]')).toBeNull()
    expect(calls('db_get_tagihan').length).toBe(2)
  })

  it('shows a refused payment inside the dialog and a failed list above the table', async () => {
    await open()
    buttonByText('Bayar').click()
    await flushPromises()
    answers.db_bayar_tagihan = () => Promise.reject('Jumlah melebihi sisa tagihan (Rp 50000)')
    buttonByText('Catat bayar').click()
    await flushPromises()
    expect(document.querySelector('[data-test="dialog-error"]').textContent).toContain(
      'Jumlah melebihi sisa tagihan (Rp 50000)',
    )
    buttonByText('Tutup').click()
    answers.db_get_tagihan = () => Promise.reject('database is locked')
    document.querySelectorAll('.v-pagination__item button')[1].click()
    await flushPromises()
    expect(calls('db_get_tagihan').at(-1).page).toBe(2)
    expect(document.querySelector('[data-test="page-error"]').textContent).toContain('database is locked')
    expect(text()).toContain('PT Sumber') // the last good reply stays
  })

  it.each([
    ['12.500', 12_500],
    ['150.000', 150_000],
  ])('opens the dialog at once, and %j typed with Enter before the bill is in records it once the bill arrives', async (typed, jumlah) => {
    await open()
    const held = deferred()
    answers.db_get_tagihan_detail = () => held.promise
    buttonByText('Bayar').click()
    await flushPromises()
    const amount = field('Jumlah bayar')
    expect(document.activeElement).toBe(amount)
    expect([amount.selectionStart, amount.selectionEnd]).toEqual([0, '50.000'.length])
    amount.value = typed
    amount.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    document.querySelector('[data-test="pay-form"]').requestSubmit()
    await flushPromises()
    expect(calls('db_bayar_tagihan')).toEqual([])
    // The bill comes back with another remainder: the typed amount stays.
    held.resolve({ header: bill({ sisa: 200_000 }), cicilan: [] })
    await flushPromises()
    expect(calls('db_bayar_tagihan').map(p => p.jumlah)).toEqual([jumlah])
  })

  it('takes the loaded remainder into an amount left untouched, and records nothing for an Enter once the dialog closed', async () => {
    await open()
    const held = deferred()
    answers.db_get_tagihan_detail = () => held.promise
    buttonByText('Bayar').click()
    await flushPromises()
    document.querySelector('[data-test="pay-form"]').requestSubmit()
    buttonByText('Tutup').click()
    held.resolve({ header: bill({ sisa: 45_000 }), cicilan: [] })
    await flushPromises()
    expect(calls('db_bayar_tagihan')).toEqual([])
    answers.db_get_tagihan_detail = { header: bill({ sisa: 45_000 }), cicilan: [] }
    buttonByText('Bayar').click()
    await flushPromises()
    expect(field('Jumlah bayar').value).toBe('45.000')
  })
  // One payment per intent: after a part payment the dialog shows the new
  // remainder and its history with no amount proposed and no button focused,
  // so the Enter or click that follows records nothing.
  it.each([
    ['Enter in the amount', () => document.querySelector('[data-test="pay-form"]').requestSubmit()],
    ['click on the button', () => buttonByText('Catat bayar').click()],
  ])('records "12.500" once and proposes nothing after it: a second %s records nothing', async (_, press) => {
    await open()
    buttonByText('Bayar').click()
    await flushPromises()
    const amount = field('Jumlah bayar')
    amount.value = '12.500'
    amount.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    answers.db_get_tagihan_detail = {
      header: bill({ sisa: 37_500, dibayar: 42_500 }),
      cicilan: [{ id: 7, jumlah: 12_500, tanggal: '2026-03-05', catatan: null, nama_user: 'Admin', status: 'aktif', batal_reason: null }],
    }
    buttonByText('Catat bayar').focus()
    press()
    await flushPromises()
    expect(calls('db_bayar_tagihan').map(p => p.jumlah)).toEqual([12_500])
    expect(document.querySelector('[data-test="detail-sisa"]').textContent).toContain('37.500')
    expect(field('Jumlah bayar').value).toBe('')
    expect(document.activeElement).toBe(field('Jumlah bayar'))
    press()
    await flushPromises()
    expect(calls('db_bayar_tagihan').map(p => p.jumlah)).toEqual([12_500])
    expect(text()).toContain('Jumlah harus lebih dari 0')
  })

  it('blocks the payment while the emptied date names itself missing', async () => {
    await open()
    buttonByText('Bayar').click()
    await flushPromises()
    const date = field('Tanggal')
    date.value = ''
    date.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    expect(text()).toContain('Wajib diisi')
    document.querySelector('[data-test="pay-form"]').requestSubmit()
    await flushPromises()
    expect(calls('db_bayar_tagihan')).toEqual([])
    expect(document.querySelector('[data-test="dialog-error"]')).not.toBeNull()
  })
})
