// Mounts a component with the page's component set, for component tests.
import { flushPromises, mount } from '@vue/test-utils'
import { createVuetify } from 'vuetify'
import * as components from 'vuetify/components'
import * as directives from 'vuetify/directives'

// What the test document lacks and the component set's overlays use.
if (!globalThis.visualViewport) {
  globalThis.visualViewport = Object.assign(new EventTarget(), { width: 1400, height: 900, scale: 1, offsetLeft: 0, offsetTop: 0 })
}
if (!globalThis.ResizeObserver) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
}

// `vuetify` replaces the plain component set (the page's own, for example);
// `global.plugins` come after it.
export function mountWithVuetify(component, { vuetify, global = {}, ...options } = {}) {
  const set = vuetify ?? createVuetify({ components, directives })
  return mount(component, {
    attachTo: document.body,
    ...options,
    global: { ...global, plugins: [set, ...(global.plugins ?? [])] },
  })
}

// The buttons shown in the document (dialogs render outside the component).
export function buttonByText(text) {
  return [...document.querySelectorAll('button')].find(b => b.textContent.trim() === text) ?? null
}

// The input a form label names (AppTextField puts its label above the input).
export function inputByLabel(label) {
  return document.getElementById([...document.querySelectorAll('label')].find(l => l.textContent === label).htmlFor)
}

// Types a whole text into the input the label names, as one input event.
export async function typeInto(label, text) {
  const el = inputByLabel(label)
  el.value = text
  el.dispatchEvent(new Event('input'))
  await flushPromises()
}
