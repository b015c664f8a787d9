// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { deferred } from '@/testing/deferred'
import { answerFrom, callsOf } from '@/testing/fakeCommands'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import MemberScreen from './MemberScreen.vue'
import SupplierScreen from './SupplierScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('@/shell/session', () => ({ actorId: () => 7 }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const SUPPLIERS = [
  { id_supplier: 4, nama: 'PT Sinar Jaya', alamat: null, telepon: '08112222333', created_at: '2026-12-05 10:00:00' },
  { id_supplier: 9, nama: null, alamat: 'Jl. Merdeka', telepon: null, created_at: null },
]
const MEMBERS = [
  { id_member: 3, kode_member: 'MBR-000005', nama: 'Ani Lestari', alamat: null, telepon: null, created_at: '2026-05-01 08:00:00' },
]

// Answers of the fake program, by command; a function gets the arguments.
let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = {
    db_get_supplier_paginated: { data: SUPPLIERS, total: 2, filtered: 2 },
    db_get_member_paginated: { data: MEMBERS, total: 1, filtered: 1 },
    db_generate_kode_member: 'MBR-000006',
  }
  answerFrom(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.useRealTimers()
})

async function open(screen) {
  wrapper = mountWithVuetify(screen, { global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const calls = name => callsOf(invoke, name)
const rows = () => [...document.querySelectorAll('[data-test="master-row"]')]
const cells = row => [...row.children].map(c => c.textContent.trim())
const caption = () => document.querySelector('[data-test="count-caption"]').textContent
const input = label => [...document.querySelectorAll('label')].find(l => l.textContent === label).control

async function type(el, value) {
  el.value = value
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('supplier page', () => {
  it('loads page 1 once and shows each row as the table draws it', async () => {
    await open(SupplierScreen)
    expect(calls('db_get_supplier_paginated')).toEqual([
      { page: 1, limit: 250, search: '', sortField: 'nama', sortDir: 'asc' },
    ])
    expect(caption()).toBe('2 total supplier ')
    const [sinar, nameless] = rows()
    expect(cells(sinar)).toEqual(['1', 'PSPT Sinar Jaya', '—', '08112222333', '05 Des 2026', ''])
    expect(cells(nameless)).toEqual(['2', '?—', 'Jl. Merdeka', '—', '—', ''])
    expect(document.querySelector('[data-test="range-text"]').textContent.trim()).toBe('1–2 dari 2')
  })

  it('sends the search trimmed after a pause and counts a blank search as none', async () => {
    vi.useFakeTimers()
    await open(SupplierScreen)
    const search = document.querySelector('.paged-master__search input')
    await type(search, '   ')
    await vi.advanceTimersByTimeAsync(400)
    expect(calls('db_get_supplier_paginated').map(a => a.search)).toEqual(['', ''])
    expect(caption()).not.toContain('hasil filter')

    answers.db_get_supplier_paginated = { data: [SUPPLIERS[0]], total: 2, filtered: 1 }
    invoke.mockClear()
    await type(search, ' s')
    await type(search, ' si')
    await type(search, ' sin ')
    await vi.advanceTimersByTimeAsync(379)
    expect(calls('db_get_supplier_paginated')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    await flushPromises()
    expect(calls('db_get_supplier_paginated')).toEqual([
      { page: 1, limit: 250, search: 'sin', sortField: 'nama', sortDir: 'asc' },
    ])
    expect(caption()).toBe('2 total supplier  • 1 hasil filter ')
  })

  it('shows the empty state for each search state', async () => {
    answers.db_get_supplier_paginated = { data: [], total: 0, filtered: 0 }
    await open(SupplierScreen)
    expect(document.body.textContent).toContain('Belum ada data supplier')
    expect(buttonByText('Hapus Filter')).toBeNull()
    expect(rows()).toHaveLength(0)

    vi.useFakeTimers()
    await type(document.querySelector('.paged-master__search input'), 'zzz')
    await vi.advanceTimersByTimeAsync(400)
    await flushPromises()
    expect(document.body.textContent).toContain('Tidak ada supplier yang cocok')
    buttonByText('Hapus Filter').click()
    await flushPromises()
    expect(calls('db_get_supplier_paginated').at(-1)).toMatchObject({ page: 1, search: '' })
  })

  it('says why when the first load fails instead of claiming there is no data', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    answers.db_get_supplier_paginated = new Error('database is locked')
    await open(SupplierScreen)
    expect(useToast().state).toMatchObject({ text: 'database is locked', color: 'error' })
    expect(document.body.textContent).not.toContain('Belum ada data supplier')

    answers.db_get_supplier_paginated = { data: [], total: 0, filtered: 0 }
    buttonByText('Refresh').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Belum ada data supplier')
  })

  it('numbers rows from the page and page size', async () => {
    answers.db_get_supplier_paginated = ({ page }) => ({ data: SUPPLIERS, total: 1000, filtered: 1000, page })
    await open(SupplierScreen)
    document.querySelector('button[title="Halaman berikutnya"]').click()
    await flushPromises()
    document.querySelector('button[title="Halaman berikutnya"]').click()
    await flushPromises()
    expect(calls('db_get_supplier_paginated').map(a => a.page)).toEqual([1, 2, 3])
    expect(cells(rows()[0])[0]).toBe('501')
    expect(document.querySelector('[data-test="range-text"]').textContent.trim()).toBe('501–750 dari 1.000')
    expect(document.querySelector('[data-test="page-text"]').textContent).toBe('3 / 4')
  })

  it('sends an edited supplier with null for emptied texts and reloads page 1', async () => {
    answers.db_update_supplier = null
    await open(SupplierScreen)
    rows()[0].querySelector('button[title="Edit"]').click()
    await flushPromises()
    expect(input('Nama supplier').value).toBe('PT Sinar Jaya')
    expect(input('Alamat (opsional)').value).toBe('')
    await type(input('Telepon (opsional)'), '')
    invoke.mockClear()
    buttonByText('Simpan').click()
    await flushPromises()
    expect(calls('db_update_supplier')).toEqual([
      { actorId: 7, id: 4, data: { nama: 'PT Sinar Jaya', telepon: null, alamat: null } },
    ])
    expect(calls('db_get_supplier_paginated')).toHaveLength(1)
    expect(useToast().state.text).toBe('Supplier diperbarui')
  })

  it('asks before deleting a nameless row with empty quotes', async () => {
    await open(SupplierScreen)
    rows()[1].querySelector('button[title="Hapus"]').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Supplier "" akan dihapus permanen.')
  })
})

describe('member page', () => {
  it('starts a new member with the suggested code and sends the code as typed', async () => {
    answers.db_create_member = 11
    await open(MemberScreen)
    buttonByText('Tambah').click()
    await flushPromises()
    expect(calls('db_generate_kode_member')).toEqual([undefined])
    expect(input('Kode member').value).toBe('MBR-000006')
    expect(document.querySelector('.v-overlay--active .v-card-title').textContent).toBe('Tambah Member')
    expect(document.body.textContent).toContain('Kosongkan untuk dibuat otomatis')
    expect(input('Telepon (opsional)').placeholder).toBe('08xxxxxxxxxx')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Wajib diisi')
    expect(calls('db_create_member')).toEqual([])
    await type(input('Nama member'), 'Budi ')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(calls('db_create_member')).toEqual([
      { actorId: 7, data: { nama: 'Budi ', kode_member: 'MBR-000006', telepon: null, alamat: null } },
    ])
    expect(useToast().state.text).toBe('Member ditambahkan')
  })

  it('opens "Tambah" at once on the name, and a member typed with Enter before the code arrives is saved whole with it', async () => {
    answers.db_create_member = 11
    const held = deferred()
    answers.db_generate_kode_member = () => held.promise
    await open(MemberScreen)
    buttonByText('Tambah').click()
    await flushPromises()
    expect(document.activeElement).toBe(input('Nama member'))
    await type(input('Nama member'), 'Budi Santoso')
    await type(input('Telepon (opsional)'), '0812')
    input('Nama member').form.requestSubmit()
    await flushPromises()
    expect(calls('db_create_member')).toEqual([])
    held.resolve('MBR-000006')
    await flushPromises()
    expect(calls('db_create_member')).toEqual([
      { actorId: 7, data: { nama: 'Budi Santoso', kode_member: 'MBR-000006', telepon: '0812', alamat: null } },
    ])
  })

  it('keeps a code typed before the suggestion arrives', async () => {
    const held = deferred()
    answers.db_generate_kode_member = () => held.promise
    await open(MemberScreen)
    buttonByText('Tambah').click()
    await flushPromises()
    await type(input('Kode member'), 'VIP-1')
    held.resolve('MBR-000006')
    await flushPromises()
    expect(input('Kode member').value).toBe('VIP-1')
  })

  it('starts with an empty code when the suggestion fails, and says nothing', async () => {
    answers.db_generate_kode_member = new Error('Gagal membaca member')
    await open(MemberScreen)
    buttonByText('Tambah').click()
    await flushPromises()
    expect(input('Kode member').value).toBe('')
    expect(document.body.textContent).not.toContain('Gagal membaca member')
  })

  it('closes the detail and delete dialogs after deleting from the detail', async () => {
    answers.db_delete_member = null
    await open(MemberScreen)
    rows()[0].click()
    await flushPromises()
    const detail = document.querySelector('[data-test="master-detail"]')
    expect(detail.textContent).toContain('MBR-000005')
    expect([...detail.querySelectorAll('td')].map(td => td.textContent.trim())).toEqual([
      'ID', '3', 'Kode', 'MBR-000005', 'Nama', 'Ani Lestari', 'Alamat', '—', 'Telepon', '—', 'Terdaftar', '01 Mei 2026',
    ])
    ;[...detail.querySelectorAll('button')].find(b => b.textContent.trim() === 'Hapus').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Member "Ani Lestari" (MBR-000005) akan dihapus permanen.')
    invoke.mockClear()
    ;[...document.querySelectorAll('.v-overlay--active button')].filter(b => b.textContent.trim() === 'Hapus').at(-1).click()
    await flushPromises()
    expect(calls('db_delete_member')).toEqual([{ actorId: 7, id: 3 }])
    expect(calls('db_get_member_paginated')).toEqual([
      { page: 1, limit: 250, search: '', sortField: 'nama', sortDir: 'asc' },
    ])
    expect(useToast().state.text).toBe('Member dihapus')
    expect(wrapper.findComponent({ name: 'MasterDeleteDialog' }).props('modelValue')).toBe(false)
    expect(document.querySelector('.v-overlay--active [data-test="master-detail"]')).toBeNull()
  })
})
