// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import VoidDialog from './VoidDialog.vue'
import MasterDeleteDialog from './MasterDeleteDialog.vue'
import { buttonByText, mountWithVuetify } from '@/testing/mountWithVuetify'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function openVoid(voidFn) {
  wrapper = mountWithVuetify(VoidDialog, { props: { modelValue: false, voidFn } })
  await wrapper.setProps({ modelValue: true })
  await flushPromises()
  return wrapper
}

async function typeReason(text) {
  const area = document.querySelector('textarea')
  area.value = text
  area.dispatchEvent(new Event('input'))
  await flushPromises()
}

describe('VoidDialog', () => {
  it('enables "Void" only for a trimmed reason of three characters', async () => {
    await openVoid(vi.fn())
    await typeReason('ab  ')
    expect(buttonByText('Void').disabled).toBe(true)
    await typeReason(' ab  c ')
    expect(buttonByText('Void').disabled).toBe(false)
  })

  it('passes the reason without its outer blanks and closes with the result', async () => {
    const voidFn = vi.fn(async () => ({ ok: 1 }))
    await openVoid(voidFn)
    await typeReason('  salah  input ')
    buttonByText('Void').click()
    await flushPromises()
    expect(voidFn).toHaveBeenCalledWith('salah  input')
    expect(wrapper.emitted('voided')).toEqual([[{ ok: 1 }]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it.each([
    ['a thrown text', 'Transaksi sudah void', 'Transaksi sudah void'],
    ['an object without a message', {}, 'Gagal void transaksi'],
  ])('stays open showing %s', async (_, thrown, shown) => {
    await openVoid(vi.fn(async () => Promise.reject(thrown)))
    await typeReason('salah input')
    buttonByText('Void').click()
    await flushPromises()
    expect(document.querySelector('.v-alert').textContent).toContain(shown)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    expect(wrapper.emitted('voided')).toBeUndefined()
    expect(buttonByText('Void').disabled).toBe(false)
  })

  it('limits the reason to 200 characters', async () => {
    await openVoid(vi.fn())
    expect(document.querySelector('textarea').getAttribute('maxlength')).toBe('200')
  })

  it('starts clean at every opening', async () => {
    await openVoid(vi.fn(async () => Promise.reject('Gagal')))
    await typeReason('salah input')
    buttonByText('Void').click()
    await flushPromises()
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(document.querySelector('textarea').value).toBe('')
    expect(document.querySelector('.v-dialog .v-alert')).toBeNull()
  })
})

describe('MasterDeleteDialog', () => {
  async function openDelete(deleteFn) {
    wrapper = mountWithVuetify(MasterDeleteDialog, { props: { modelValue: false, text: 'Produk A akan dihapus permanen.', deleteFn } })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
  }

  it('deletes and closes', async () => {
    const deleteFn = vi.fn(async () => null)
    await openDelete(deleteFn)
    buttonByText('Hapus').click()
    await flushPromises()
    expect(deleteFn).toHaveBeenCalledWith()
    expect(wrapper.emitted('deleted')).toEqual([[]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it('after a failure offers only "Tutup", and a new opening offers "Hapus" again', async () => {
    await openDelete(vi.fn(async () => Promise.reject({})))
    buttonByText('Hapus').click()
    await flushPromises()
    expect(document.querySelector('.v-alert').textContent).toContain('Gagal menghapus')
    expect(buttonByText('Hapus')).toBeNull()
    expect(buttonByText('Tutup')).not.toBeNull()
    expect(wrapper.emitted('deleted')).toBeUndefined()
    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(buttonByText('Hapus')).not.toBeNull()
    expect(document.querySelector('.v-dialog .v-alert')).toBeNull()
  })
})
