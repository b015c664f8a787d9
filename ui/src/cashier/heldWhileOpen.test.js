import { nextTick, reactive } from 'vue'
import { describe, expect, it } from 'vitest'
import { heldWhileOpen } from './heldWhileOpen'

describe('the figures of a closing dialog', () => {
  it('follow the sale while open and keep the paid sale once the cart is emptied and the dialog closed together', async () => {
    const state = reactive({ open: false, total: 0 })
    const shown = heldWhileOpen(
      () => state.open,
      () => ({ total: state.total }),
    )
    state.total = 21_500
    state.open = true
    await nextTick()
    expect(shown.value.total).toBe(21_500)
    state.total = 26_000
    await nextTick()
    expect(shown.value.total).toBe(26_000)
    // The posting empties the cart and closes the dialog in one step.
    state.total = 0
    state.open = false
    await nextTick()
    expect(shown.value.total).toBe(26_000)
    // Opened again for the next sale it shows that sale.
    state.total = 5_000
    state.open = true
    await nextTick()
    expect(shown.value.total).toBe(5_000)
  })
})
