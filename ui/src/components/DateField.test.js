// @vitest-environment happy-dom
import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import DateField from './DateField.vue'

afterEach(() => document.body.replaceChildren())

function mountField(initial, props = {}) {
  const value = ref(initial)
  const wrapper = mountWithVuetify(
    defineComponent({
      setup: () => () => h(DateField, { label: 'Jatuh tempo', modelValue: value.value, 'onUpdate:modelValue': v => (value.value = v), ...props }),
    }),
  )
  const input = () => wrapper.find('input').element
  async function type(text) {
    input().value = text
    input().dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
  }
  return { value, input, type, text: () => wrapper.text() }
}

describe('the date field', () => {
  it('shows an empty date as empty, with its placeholder', async () => {
    const f = mountField('')
    await flushPromises()
    expect(f.input().value).toBe('')
    expect(f.input().type).toBe('text')
    expect(f.input().placeholder).toBe('hh/bb/tttt')
    expect(f.text()).not.toContain('Wajib diisi')
  })

  it('names a required date that is missing at the field, and no longer once it is typed', async () => {
    const f = mountField('', { required: true })
    await flushPromises()
    expect(f.text()).toContain('Wajib diisi')
    await f.type('16/12/2026')
    expect(f.value.value).toBe('2026-12-16')
    expect(f.text()).not.toContain('Wajib diisi')
  })

  it.each([
    ['16/12/2026', '2026-12-16', null],
    ['12/16/2026', '', 'Tanggal tidak valid'],
    ['31/02/2026', '', 'Tanggal tidak valid'],
    ['', '', null],
  ])('hands the screen %j as %j', async (typed, kept, message) => {
    const f = mountField('2026-01-05')
    await flushPromises()
    expect(f.input().value).toBe('05/01/2026')
    await f.type(typed)
    expect(f.value.value).toBe(kept)
    expect(f.input().value).toBe(typed)
    if (message) expect(f.text()).toContain(message)
  })
})
