// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { VBtn } from 'vuetify/components'
import UserScreen from './UserScreen.vue'
import * as service from './userService'
import { useToast } from '@/shell/notifications'
import { buttonByText, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'

vi.mock('./userService', async original => ({
  ...(await original()),
  getUsers: vi.fn(),
  getRecoveryKeyStatus: vi.fn(),
  createUser: vi.fn(),
  setUserActive: vi.fn(),
}))
vi.mock('@/shell/session', () => ({ actorId: () => 1 }))

const ADMIN = { id: 1, name: 'Ani', email: null, username: 'ani', level: 1, is_active: true, last_login_at: '2026-03-01T08:15:59', jumlah_transaksi: 4 }
const KASIR = { id: 2, name: '<i>Budi</i>', email: 'budi@toko.id', username: null, level: 2, is_active: false, last_login_at: null, jumlah_transaksi: 0 }

let wrapper
beforeEach(() => {
  vi.clearAllMocks()
  service.getUsers.mockResolvedValue([ADMIN, KASIR])
  service.getRecoveryKeyStatus.mockResolvedValue(false)
})
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open() {
  wrapper = mountWithVuetify(UserScreen, { global: { components: { IconBtn: VBtn } } })
  await flushPromises()
}

const rows = () => [...document.querySelectorAll('[data-test="user-row"]')]
const cells = row => [...row.querySelectorAll('td')].map(td => td.textContent.trim())
const rowButton = (row, title) => row.querySelector(`button[title="${title}"]`)

describe('user management screen', () => {
  it('lists each account as the table shows it, marking and protecting the own row', async () => {
    await open()
    const [own, other] = rows()
    expect(cells(own).slice(0, 7)).toEqual(['AniAnda', 'ani', '—', 'Admin', 'Aktif', '2026-03-01 08:15', '4'])
    expect(cells(other).slice(0, 7)).toEqual(['<i>Budi</i>', '—', 'budi@toko.id', 'Kasir', 'Nonaktif', '—', '0'])
    expect(other.querySelector('td').querySelector('i')).toBeNull()
    expect(rowButton(own, 'Hapus').disabled).toBe(true)
    expect(rowButton(own, 'Nonaktifkan').disabled).toBe(true)
    expect(rowButton(own, 'Edit').disabled).toBe(false)
    expect(rowButton(own, 'Reset password').disabled).toBe(false)
    expect(rowButton(other, 'Aktifkan').disabled).toBe(false)
    expect(document.body.textContent).toContain('Belum ada recovery key. Buat sekarang agar password admin bisa dipulihkan.')
  })

  it('keeps the old rows and does not ask the key status when the list fails', async () => {
    await open()
    service.getUsers.mockRejectedValueOnce('Akses ditolak')
    service.getRecoveryKeyStatus.mockClear()
    rowButton(rows()[1], 'Aktifkan').click()
    await flushPromises()
    expect(service.setUserActive).toHaveBeenCalledWith(1, 2, true)
    expect(rows()).toHaveLength(2)
    expect(service.getRecoveryKeyStatus).not.toHaveBeenCalled()
    expect(useToast().state.text).toBe('Akses ditolak')
  })

  it('answers an account without user name and e-mail itself, then sends empty fields as null', async () => {
    await open()
    buttonByText('Tambah User').click()
    await flushPromises()
    const type = typeInto
    await type('Nama', ' Sari ')
    await type('Password (min. 8 karakter)', ' rahasia1 ')
    buttonByText('Simpan').click()
    await flushPromises()
    expect(document.querySelector('[data-test="user-dialog-error"]').textContent.trim()).toBe('Isi username atau email')
    expect(service.createUser).not.toHaveBeenCalled()

    await type('Username', 'sari')
    service.createUser.mockResolvedValue(3)
    buttonByText('Simpan').click()
    await flushPromises()
    expect(service.createUser).toHaveBeenCalledWith(1, { name: 'Sari', username: 'sari', email: null, level: 2, password: ' rahasia1 ' })
    expect(useToast().state.text).toBe('User ditambahkan')
  })
})
