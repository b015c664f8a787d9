// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import PageHeader from './PageHeader.vue'
import EmptyState from './EmptyState.vue'
import AppTextField from './AppTextField.vue'
import AppSelect from './AppSelect.vue'
import { mountWithVuetify } from '@/testing/mountWithVuetify'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

describe('PageHeader', () => {
  it('shows the title alone when there is no subtitle', () => {
    wrapper = mountWithVuetify(PageHeader, { props: { icon: 'tabler-package', title: 'Produk' } })
    expect(wrapper.text()).toBe('Produk')
    expect(wrapper.find('.text-caption').exists()).toBe(false)
    expect(wrapper.find('.no-print').exists()).toBe(false)
  })

  it('shows the subtitle slot in place of an empty subtitle, and actions that never print', () => {
    wrapper = mountWithVuetify(PageHeader, {
      props: { icon: 'tabler-package', title: 'Produk', subtitle: '' },
      slots: { subtitle: '12 produk', default: '<button>Tambah</button>' },
    })
    expect(wrapper.find('.text-caption').text()).toBe('12 produk')
    expect(wrapper.find('.no-print').text()).toBe('Tambah')
  })
})

describe('EmptyState', () => {
  it('says "Belum ada data" by default', () => {
    wrapper = mountWithVuetify(EmptyState)
    expect(wrapper.text()).toBe('Belum ada data')
  })
})

describe('AppTextField and AppSelect', () => {
  it('puts the label above the field, tied by the caller\'s id, and keeps the caller\'s class', () => {
    wrapper = mountWithVuetify(AppTextField, { attrs: { label: 'Nama', id: 'nama', class: 'mb-2', placeholder: 'Nama toko' } })
    const label = wrapper.find('label.v-label')
    expect(label.text()).toBe('Nama')
    expect(label.attributes('for')).toBe('app-text-field-nama')
    expect(wrapper.find('input').attributes('id')).toBe('app-text-field-nama')
    expect(wrapper.find('input').attributes('placeholder')).toBe('Nama toko')
    expect(wrapper.classes()).toEqual(expect.arrayContaining(['app-text-field', 'flex-grow-1', 'mb-2']))
    expect(wrapper.find('.v-field--variant-outlined').exists()).toBe(true)
    // The field itself carries no label of its own.
    expect(wrapper.find('.v-field-label').exists()).toBe(false)
  })

  it('opens the select menu with its list classes, keeping the caller\'s menu settings', async () => {
    wrapper = mountWithVuetify(AppSelect, {
      attrs: { items: ['pcs', 'box'], multiple: true, menuProps: { contentClass: 'mine', maxHeight: 200 } },
    })
    expect(wrapper.findComponent({ name: 'VSelect' }).props('menuProps')).toEqual({
      contentClass: ['mine', 'app-inner-list', 'app-select__content', 'v-select__content', 'v-list-select-multiple'],
      maxHeight: 200,
    })
  })

  it('names an unnamed field after its label, and leaves a field without both unnamed', () => {
    wrapper = mountWithVuetify(AppSelect, { attrs: { label: 'Satuan', items: ['pcs'] } })
    expect(wrapper.find('label.v-label').attributes('for')).toMatch(/^app-select-Satuan-[0-9a-z]{5}$/)
    wrapper.unmount()
    wrapper = mountWithVuetify(AppTextField)
    expect(wrapper.find('input').attributes('id')).toMatch(/^input-/)
    expect(wrapper.find('label.v-label').exists()).toBe(false)
  })
})
