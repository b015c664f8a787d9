// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { focusLost, focusedControl, giveFocusBack } from './focusReturn'

afterEach(() => document.body.replaceChildren())

// A button of the page and a dialog (open or closed) holding a field.
function page({ dialogOpen }) {
  const button = document.createElement('button')
  const overlay = document.createElement('div')
  overlay.className = dialogOpen ? 'v-overlay v-overlay--active' : 'v-overlay'
  const field = document.createElement('input')
  overlay.append(field)
  document.body.append(button, overlay)
  return { button, field }
}

describe('giving the focus back', () => {
  it.each([
    ['on the body', 'body', true, true],
    ['in an open dialog', 'field', true, false],
    ['in a dialog that has closed', 'field', false, true],
    ['on a control of the page', 'other', true, false],
  ])('the focus %s is lost: %s', async (_, where, dialogOpen, lost) => {
    const { button, field } = page({ dialogOpen })
    const other = document.createElement('button')
    document.body.append(other)
    button.focus()
    const control = focusedControl()
    expect(control).toBe(button)
    if (where === 'body') document.activeElement.blur()
    if (where === 'field') field.focus()
    if (where === 'other') other.focus()
    expect(focusLost(document)).toBe(lost)
    await giveFocusBack(control)
    expect(document.activeElement).toBe(lost ? button : where === 'field' ? field : other)
  })

  it('leaves a control that is gone alone', async () => {
    const { button } = page({ dialogOpen: false })
    button.focus()
    const control = focusedControl()
    button.remove()
    await giveFocusBack(control)
    expect(document.activeElement).toBe(document.body)
  })

  it('knows no control while the focus is lost', () => {
    expect(focusedControl()).toBeNull()
  })
})
