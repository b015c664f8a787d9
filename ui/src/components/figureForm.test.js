// @vitest-environment happy-dom
import { flushPromises } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { VForm } from 'vuetify/components'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import DateField from './DateField.vue'
import FigureField from './FigureField.vue'
import { useFigureForm } from './figureForm'

afterEach(() => document.body.replaceChildren())

const positive = v => (v !== null && v > 0) || 'Jumlah harus lebih dari 0'

// Every field of the page that can name a refusal or a missing value, as a
// dialog draws it, with the text a person leaves in it.
const FIELDS = [
  ['a required date emptied', DateField, { required: true, modelValue: '2026-12-17' }, '', 'Wajib diisi'],
  ['a date that is no day', DateField, { modelValue: '' }, '31/02/2026', 'Tanggal tidak valid'],
  ['a figure that is no figure', FigureField, { modelValue: null }, '50000.4', 'Angka tidak valid'],
  ['a figure its screen refuses', FigureField, { modelValue: 5, rules: [positive] }, '0', 'Jumlah harus lebih dari 0'],
]

// A dialog's form (the figure form of its screen inside the component set's
// form) holding one field.
function dialogWith(component, props) {
  const value = ref(props.modelValue)
  const formRef = ref(null)
  let gate
  const wrapper = mountWithVuetify(
    defineComponent({
      setup() {
        gate = useFigureForm()
        return () =>
          h(VForm, { ref: formRef }, () =>
            h(component, { label: 'Isian', ...props, modelValue: value.value, 'onUpdate:modelValue': v => (value.value = v) }),
          )
      },
    }),
  )
  async function leave(text) {
    const input = wrapper.find('input').element
    input.focus()
    input.value = text
    input.dispatchEvent(new Event('input', { bubbles: true }))
    await flushPromises()
  }
  return { leave, figuresValid: () => gate.figuresValid(), formValid: async () => (await formRef.value.validate()).valid }
}

describe('a field that names a refusal or a missing value', () => {
  it.each(FIELDS)('blocks the save of its dialog: %s', async (_, component, props, text, named) => {
    const dialog = dialogWith(component, props)
    await flushPromises()
    expect(dialog.figuresValid()).toBe(true)
    expect(await dialog.formValid()).toBe(true)
    await dialog.leave(text)
    expect(document.body.textContent).toContain(named)
    expect(dialog.figuresValid()).toBe(false)
    expect(await dialog.formValid()).toBe(false)
  })
})
