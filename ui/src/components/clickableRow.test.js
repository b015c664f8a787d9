// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { vClickableRow } from './clickableRow'

function row() {
  const el = document.createElement('div')
  const button = document.createElement('button')
  el.append(button)
  document.body.append(el)
  let clicks = 0
  el.addEventListener('click', () => clicks++)
  vClickableRow.mounted(el)
  return { el, button, clicks: () => clicks }
}

describe('a clickable row', () => {
  it('stands in the Tab order', () => {
    expect(row().el.tabIndex).toBe(0)
  })

  it.each([
    ['Enter on the row opens it', 'row', { key: 'Enter' }, 1, true],
    ['Space on the row opens it', 'row', { key: ' ' }, 1, true],
    ['a held Enter opens it once', 'row', { key: 'Enter', repeat: true }, 0, false],
    ['a letter does nothing', 'row', { key: 'a' }, 0, false],
    ['Enter on a button inside stays the button\'s', 'button', { key: 'Enter' }, 0, false],
  ])('%s', (_, on, init, clicks, prevented) => {
    const r = row()
    const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true })
    ;(on === 'row' ? r.el : r.button).dispatchEvent(event)
    expect(r.clicks()).toBe(clicks)
    expect(event.defaultPrevented).toBe(prevented)
  })

  it('forgets its keys when unmounted', () => {
    const r = row()
    vClickableRow.beforeUnmount(r.el)
    r.el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))
    expect(r.clicks()).toBe(0)
  })
})
