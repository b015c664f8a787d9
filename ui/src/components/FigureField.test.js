// @vitest-environment happy-dom
import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { VForm } from 'vuetify/components'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import FigureField from './FigureField.vue'

afterEach(() => document.body.replaceChildren())

// A form holding one figure field bound to `value`.
function form(initial, props = {}) {
  const value = ref(initial)
  const formRef = ref(null)
  const wrapper = mountWithVuetify(
    defineComponent({
      setup: () => () =>
        h(VForm, { ref: formRef }, () =>
          h(FigureField, { label: 'Harga', modelValue: value.value, 'onUpdate:modelValue': v => (value.value = v), ...props }),
        ),
    }),
  )
  const input = () => wrapper.find('input').element
  // Types `keys` one at a time at the end of the field, as a person does.
  async function type(keys) {
    input().focus()
    for (const key of keys) {
      input().value += key
      input().setSelectionRange(input().value.length, input().value.length)
      input().dispatchEvent(new Event('input', { bubbles: true }))
      await flushPromises()
    }
  }
  return { value, input, type, validate: () => formRef.value.validate(), wrapper }
}

describe('the figure field', () => {
  it('shows the screen figure grouped', async () => {
    const f = form(24500)
    await flushPromises()
    expect(f.input().value).toBe('24.500')
    f.value.value = 50000
    await flushPromises()
    expect(f.input().value).toBe('50.000')
  })

  it.each([
    ['3.500', 3500, '3.500'],
    ['150.000', 150000, '150.000'],
    ['250000', 250000, '250.000'],
    ['12', 12, '12'],
  ])('reads %j typed key by key as %s', async (keys, value, shown) => {
    const f = form(null)
    await f.type(keys)
    expect(f.value.value).toBe(value)
    expect(f.input().value).toBe(shown)
    expect((await f.validate()).valid).toBe(true)
  })

  it('refuses "1.5" at the field and keeps the form from validating', async () => {
    const f = form(null)
    await f.type('1.5')
    expect(Number.isNaN(f.value.value)).toBe(true)
    expect(f.input().value).toBe('1.5')
    expect((await f.validate()).valid).toBe(false)
    expect(f.wrapper.text()).toContain('Angka tidak valid')
  })

  it.each([
    ['1O.000', {}, '1O.000', Number.NaN, 'Angka tidak valid'],
    ['1e3', {}, '1e3', Number.NaN, 'Angka tidak valid'],
    ['0x10', {}, '0x10', Number.NaN, 'Angka tidak valid'],
    ['5.000,00', {}, '5.000,00', 5000, null],
    ['Rp 12.500,-', {}, '12.500,-', 12500, null],
    ['12,5%', { fraction: 2, percent: true }, '12,5', 12.5, null],
  ])('keeps %j %j typed as %j and reads %s', async (keys, props, shown, value, message) => {
    const f = form(null, props)
    await f.type(keys)
    expect(f.input().value).toBe(shown)
    expect(f.value.value).toBe(value)
    expect((await f.validate()).valid).toBe(message === null)
    if (message) expect(f.wrapper.text()).toContain(message)
  })

  it('gives the screen rules the figure, not the text', async () => {
    const seen = []
    const f = form(null, { rules: [v => (seen.push(v), v >= 5000 || 'Minimal 5.000')] })
    await f.type('5.000')
    expect((await f.validate()).valid).toBe(true)
    expect(seen.at(-1)).toBe(5000)
  })

  it.each([
    ['a figure held within its bounds shows at once', '7', '3', '3'],
    ['an emptied field stays empty while typed into', '', '', '1'],
  ])('%s', async (_, typed, whileTyping, afterLeaving) => {
    const value = ref(1)
    const wrapper = mountWithVuetify(
      defineComponent({
        setup: () => () =>
          h(FigureField, { modelValue: value.value, 'onUpdate:modelValue': v => (value.value = Math.min(3, Math.max(1, v || 0))) }),
      }),
    )
    const input = wrapper.find('input').element
    input.focus()
    input.value = typed
    input.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
    expect(input.value).toBe(whileTyping)
    input.dispatchEvent(new Event('blur'))
    await flushPromises()
    expect(input.value).toBe(afterLeaving)
  })

  it('keeps a text on its way to a figure while the screen holds another', async () => {
    const f = form(1000)
    await flushPromises()
    f.input().focus()
    f.input().value = ''
    f.input().dispatchEvent(new Event('input', { bubbles: true }))
    await f.type('3.')
    expect(f.input().value).toBe('3.')
    await f.type('500')
    expect(f.input().value).toBe('3.500')
    expect(f.value.value).toBe(3500)
  })
})
