// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import ChangePasswordDialog from './ChangePasswordDialog.vue'
import * as service from './userService'
import { buttonByText, inputByLabel, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'

vi.mock('./userService', async original => ({ ...(await original()), changePassword: vi.fn() }))
vi.mock('@/shell/session', () => ({ useAuth: () => ({ userId: { value: 7 } }) }))

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const input = inputByLabel
const type = typeInto

async function fillAndSave(oldPw, newPw, repeat = newPw) {
  await type('Password lama', oldPw)
  await type('Password baru (min. 8 karakter)', newPw)
  await type('Ulangi password baru', repeat)
  buttonByText('Simpan').click()
  await flushPromises()
}

describe('ChangePasswordDialog', () => {
  it('lets eight spaces pass to the program, shows its refusal, and opens empty the next time', async () => {
    service.changePassword.mockRejectedValueOnce('Password tidak boleh hanya berisi spasi')
    wrapper = mountWithVuetify(ChangePasswordDialog, { props: { modelValue: false } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    await fillAndSave('lama-lama', '        ')
    expect(service.changePassword).toHaveBeenCalledWith(7, 'lama-lama', '        ')
    expect(document.querySelector('[data-test="password-error"]').textContent.trim()).toBe('Password tidak boleh hanya berisi spasi')
    expect(input('Password lama').value).toBe('lama-lama')

    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(input('Password lama').value).toBe('')
    expect(document.querySelector('[data-test="password-error"]')).toBeNull()
  })

  it('sends nothing while the repeat differs', async () => {
    service.changePassword.mockClear()
    wrapper = mountWithVuetify(ChangePasswordDialog, { props: { modelValue: false } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    await fillAndSave('lama-lama', 'baru-baru-1', 'baru-baru-2')
    expect(service.changePassword).not.toHaveBeenCalled()
    expect(document.body.textContent).toContain('Konfirmasi password tidak sama')
  })
})
