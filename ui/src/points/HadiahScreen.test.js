// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { invoke } from '@/shell/bridge'
import { answerCommands, callsOf } from '@/testing/fakeProgram'
import { useToast } from '@/shell/notifications'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'
import HadiahScreen from './HadiahScreen.vue'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))
vi.mock('vue-virtual-scroller', () => import('@/testing/recycleScroller'))

const GELAS = { id: 1, nama_hadiah: 'Gelas', deskripsi: 'Kaca bening', foto: null, harga_point: 1250, stok: -1, is_active: 1, bisa_tukar: false, kekurangan_point: 1250 }
const PAYUNG = { id: 2, nama_hadiah: '<b>Payung</b>', deskripsi: null, foto: 'x.png', harga_point: 80, stok: -3, is_active: 1, bisa_tukar: false, kekurangan_point: 80 }

let answers
beforeEach(() => {
  vi.clearAllMocks()
  answers = { db_get_point_hadiah_list: [PAYUNG, GELAS], db_save_point_hadiah: 5, db_delete_point_hadiah: null }
  answerCommands(invoke, answers)
})

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open() {
  wrapper = mountWithVuetify(HadiahScreen)
  await flushPromises()
}

const calls = name => callsOf(invoke, name)
const rows = () => [...document.querySelectorAll('[data-test="hadiah-row"]')]
const cells = row => [...row.querySelectorAll('.list-table__cell')].map(cell => cell.textContent.trim())
const field = label =>
  [...document.querySelectorAll('.v-dialog label')]
    .find(l => l.textContent.trim() === label)
    .closest('.v-field')
    .querySelector('input, textarea')
async function type(label, text) {
  const el = field(label)
  el.value = text
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('reward catalogue screen', () => {
  it('lists the rewards as text with their price and stock chips', async () => {
    await open()
    expect(calls('db_get_point_hadiah_list')).toEqual([{ idMember: null }])
    expect(document.querySelector('[data-test="hadiah-caption"]').textContent.replace(/\s+/g, ' ').trim()).toBe(
      '2 hadiah terdaftar',
    )
    expect(cells(rows()[0]).slice(0, 5)).toEqual(['1', '<b>Payung</b>', '—', '80 pt', '-3 pcs'])
    expect(cells(rows()[1]).slice(0, 5)).toEqual(['2', 'Gelas', 'Kaca bening', '1.250 pt', 'Unlimited'])
  })

  it('switches a reward off in place, sending the row back', async () => {
    await open()
    rows()[1].querySelector('[data-test="hadiah-status"] input').click()
    await flushPromises()
    expect(calls('db_save_point_hadiah')).toEqual([{ data: { ...GELAS, is_active: 0 } }])
    expect(useToast().state.text).toBe('Hadiah dinonaktifkan')
    expect(calls('db_get_point_hadiah_list')).toHaveLength(1)
  })

  it('checks the form itself, then saves and reloads', async () => {
    await open()
    buttonByText('Tambah Hadiah').click()
    await flushPromises()
    const submit = [...document.querySelectorAll('.v-dialog button')].find(b => b.textContent.trim() === 'Tambah Hadiah')
    submit.click()
    await flushPromises()
    expect(useToast().state.text).toBe('Nama hadiah tidak boleh kosong')
    await type('Nama Hadiah *', ' Topi ')
    await type('Harga Point *', '0')
    submit.click()
    await flushPromises()
    expect(useToast().state.text).toBe('Harga point minimal 1')
    expect(calls('db_save_point_hadiah')).toEqual([])
    await type('Harga Point *', '150')
    await type('Stok', '')
    submit.click()
    await flushPromises()
    expect(calls('db_save_point_hadiah')).toEqual([
      { data: { nama_hadiah: ' Topi ', deskripsi: '', foto: '', harga_point: 150, stok: 0, is_active: 1 } },
    ])
    expect(useToast().state.text).toBe('Hadiah berhasil ditambahkan')
    expect(calls('db_get_point_hadiah_list')).toHaveLength(2)
  })

  it('keeps the dialog open when the save is refused', async () => {
    answers.db_save_point_hadiah = new Error('Hadiah tidak ditemukan (mungkin sudah dihapus)')
    await open()
    rows()[0].querySelector('button[title="Edit"]').click()
    await flushPromises()
    expect(field('Nama Hadiah *').value).toBe('<b>Payung</b>')
    buttonByText('Simpan Perubahan').click()
    await flushPromises()
    expect(calls('db_save_point_hadiah')[0].data).toMatchObject({ id: 2, foto: 'x.png', deskripsi: '', stok: -3 })
    expect(useToast().state.text).toBe('Gagal menyimpan hadiah: Hadiah tidak ditemukan (mungkin sudah dihapus)')
    expect(buttonByText('Simpan Perubahan')).not.toBeNull()
  })

  it('deletes after confirmation and names the reward', async () => {
    await open()
    rows()[1].querySelector('button[title="Hapus"]').click()
    await flushPromises()
    expect(document.body.textContent).toContain('Yakin ingin menghapus hadiah Gelas?')
    buttonByText('Ya, Hapus').click()
    await flushPromises()
    expect(calls('db_delete_point_hadiah')).toEqual([{ id: 1 }])
    expect(useToast().state.text).toBe('Hadiah "Gelas" berhasil dihapus')
  })

  it('filters in the page and offers to clear the filter when nothing matches', async () => {
    await open()
    const search = document.querySelector('input[placeholder="Cari nama hadiah..."]')
    search.value = 'KACA'
    search.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(rows()).toHaveLength(1)
    search.value = 'zzz'
    search.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(document.querySelector('[data-test="hadiah-empty"]').textContent).toContain('Tidak ada hadiah yang cocok')
    buttonByText('Hapus Filter').click()
    await flushPromises()
    expect(rows()).toHaveLength(2)
  })
})
