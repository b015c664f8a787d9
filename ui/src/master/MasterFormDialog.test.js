// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import MasterFormDialog from './MasterFormDialog.vue'
import { required, urutanRule } from './masterRules'
import { buttonByText, inputByLabel, mountWithVuetify, typeInto } from '@/testing/mountWithVuetify'

const FIELDS = [
  { key: 'nama_satuan', label: 'Nama satuan', rules: [required], placeholder: 'mis. BOX, LUSIN, KG' },
  { key: 'urutan', label: 'Urutan (opsional)', type: 'number', rules: [urutanRule], hint: 'Kosongkan agar ditaruh di akhir' },
]

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

async function open(saveFn, initial = { nama_satuan: '', urutan: '' }) {
  wrapper = mountWithVuetify(MasterFormDialog, { props: { modelValue: false, title: 'Tambah Satuan', fields: FIELDS, initial, saveFn } })
  await wrapper.setProps({ modelValue: true })
  await flushPromises()
}

const input = inputByLabel
const type = typeInto

async function save() {
  buttonByText('Simpan').click()
  await flushPromises()
}

const messages = () => [...document.querySelectorAll('.v-messages__message')].map(m => m.textContent.trim())

describe('MasterFormDialog', () => {
  it('shows each field with its label, placeholder and hint', async () => {
    await open(vi.fn())
    expect(document.querySelector('.v-card-title').textContent).toBe('Tambah Satuan')
    expect(input('Nama satuan').getAttribute('placeholder')).toBe('mis. BOX, LUSIN, KG')
    expect(input('Urutan (opsional)').getAttribute('type')).toBe('number')
    expect(messages()).toContain('Kosongkan agar ditaruh di akhir')
  })

  it.each([
    ['a name of spaces', '   ', '', 'Wajib diisi'],
    ['a position of 10000', 'BOX', '10000', 'Isi angka 0–9999'],
    ['a fractional position', 'BOX', '1.5', 'Isi angka 0–9999'],
  ])('sends nothing for %s and says why', async (_, nama, urutan, message) => {
    const saveFn = vi.fn()
    await open(saveFn)
    await type('Nama satuan', nama)
    await type('Urutan (opsional)', urutan)
    await save()
    expect(saveFn).not.toHaveBeenCalled()
    expect(messages()).toContain(message)
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })

  it('hands a copy of the values as typed to the save function, then reports saved and closes', async () => {
    const saveFn = vi.fn(async () => 7)
    await open(saveFn)
    await type('Nama satuan', ' lusin ')
    await type('Urutan (opsional)', '9999')
    await save()
    expect(saveFn).toHaveBeenCalledWith({ nama_satuan: ' lusin ', urutan: '9999' })
    expect(wrapper.emitted('saved')).toEqual([[]])
    expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
  })

  it.each([
    ['the refusal text', 'Satuan "BOX" sudah ada', 'Satuan "BOX" sudah ada'],
    ['the message of an error', new Error('database is locked'), 'database is locked'],
    ['a fallback for a refusal without text', {}, 'Gagal menyimpan'],
  ])('stays open with the values as typed and shows %s', async (_, thrown, shown) => {
    await open(vi.fn(async () => Promise.reject(thrown)))
    await type('Nama satuan', 'box')
    await save()
    expect(document.querySelector('[data-test="master-form-error"]').textContent.trim()).toBe(shown)
    expect(input('Nama satuan').value).toBe('box')
    expect(wrapper.emitted('saved')).toBeUndefined()
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    expect(buttonByText('Batal').disabled).toBe(false)
  })

  it('disables "Batal" while saving', async () => {
    let finish
    await open(vi.fn(() => new Promise(r => (finish = r))))
    await type('Nama satuan', 'KG')
    await save()
    expect(buttonByText('Batal').disabled).toBe(true)
    finish()
    await flushPromises()
    expect(wrapper.emitted('saved')).toEqual([[]])
  })

  it('starts again from a copy of the initial values at every opening, without error or messages', async () => {
    const initial = { nama_satuan: 'PCS', urutan: '12000' }
    await open(vi.fn(async () => Promise.reject('Gagal')), initial)
    expect(input('Nama satuan').value).toBe('PCS')
    await save()
    expect(messages()).toContain('Isi angka 0–9999')
    await type('Urutan (opsional)', '')
    await type('Nama satuan', 'PCS BARU')
    await save()
    expect(document.querySelector('[data-test="master-form-error"]')).not.toBeNull()
    expect(initial).toEqual({ nama_satuan: 'PCS', urutan: '12000' })

    await wrapper.setProps({ modelValue: false })
    await wrapper.setProps({ modelValue: true })
    await flushPromises()
    expect(input('Nama satuan').value).toBe('PCS')
    expect(input('Urutan (opsional)').value).toBe('12000')
    expect(document.querySelector('[data-test="master-form-error"]')).toBeNull()
    expect(messages()).not.toContain('Isi angka 0–9999')
    expect(document.activeElement).toBe(input('Nama satuan'))
  })

  it('is not closed by Escape or a click outside', async () => {
    await open(vi.fn())
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    document.querySelector('.v-overlay__scrim')?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    document.querySelector('.v-overlay__scrim')?.click()
    await flushPromises()
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
    expect(wrapper.findComponent({ name: 'VDialog' }).props('persistent')).toBe(true)
  })

  it('saves on Enter in a field', async () => {
    const saveFn = vi.fn(async () => 1)
    await open(saveFn)
    await type('Nama satuan', 'DUS')
    document.querySelector('.v-dialog form').dispatchEvent(new Event('submit', { cancelable: true }))
    await flushPromises()
    expect(saveFn).toHaveBeenCalledWith({ nama_satuan: 'DUS', urutan: '' })
  })
})
