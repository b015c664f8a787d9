// Test steps for the screens with the member picker: type a search, let its
// delay pass (fake timers), and choose the first result.
import { flushPromises } from '@vue/test-utils'
import { vi } from 'vitest'

export async function typeMemberSearch(text) {
  const field = document.querySelector('[data-test="member-search"] input')
  field.value = text
  field.dispatchEvent(new Event('input'))
  await vi.advanceTimersByTimeAsync(300)
  await flushPromises()
}

export async function chooseFirstMember(text) {
  await typeMemberSearch(text)
  document.querySelector('[data-test="member-result"]').click()
  await flushPromises()
}
