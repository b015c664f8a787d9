// @vitest-environment happy-dom
import { afterEach, expect, it, vi } from 'vitest'
import { mount } from '@vue/test-utils'
import KasirClock from './KasirClock.vue'

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

// Each second the face shows the day and the time to the second, each time
// in a text node of its own (characters rewritten inside a node keep the
// window's frame clock running), and the clock stops with the screen.
it('shows the day and the time of each second in a new text node, and stops when the counter closes', async () => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 11, 17, 23, 59, 58))
  const started = vi.spyOn(globalThis, 'setInterval')
  const stopped = vi.spyOn(globalThis, 'clearInterval')
  const wrapper = mount(KasirClock, { attachTo: document.body })
  const face = () => wrapper.find('[data-test="kasir-clock"]').element
  const shown = () => face().textContent.replace(/\s/g, ' ')
  expect(shown()).toBe('Kam, 17 Des · 23.59.58')
  const first = face().firstChild
  vi.advanceTimersByTime(1000)
  expect(shown()).toBe('Kam, 17 Des · 23.59.59')
  const second = face().firstChild
  expect(second).not.toBe(first)
  expect(face().childNodes).toHaveLength(1)
  vi.advanceTimersByTime(1000)
  expect(shown()).toBe('Jum, 18 Des · 00.00.00')
  expect(face().firstChild).not.toBe(second)
  wrapper.unmount()
  expect(started).toHaveBeenCalledTimes(1)
  expect(stopped).toHaveBeenCalledWith(started.mock.results[0].value)
})
