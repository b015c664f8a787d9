// @vitest-environment happy-dom
import { nextTick } from 'vue'
import { afterEach, describe, expect, it } from 'vitest'
import { VDialog } from 'vuetify/components'
import { mountWithVuetify } from '@/testing/mountWithVuetify'
import { endScreenKeys, focusLost, focusedControl, giveFocusBack, holdScreenKeys, installFocusReturn, moveFocus, screenShown } from './focus'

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

// A field of the page and a dialog holding a field of its own.
function counter({ dialogOpen = false } = {}) {
  const search = document.createElement('input')
  const button = document.createElement('button')
  const dialog = document.createElement('div')
  dialog.className = `v-overlay v-dialog${dialogOpen ? ' v-overlay--active' : ''}`
  const amount = document.createElement('input')
  amount.value = '24.500'
  dialog.append(amount)
  document.body.append(search, button, dialog)
  return { search, button, dialog, amount }
}

describe('moving the focus', () => {
  it.each([
    ['from the body to a field', () => document.activeElement.blur(), 'search', {}, true],
    ['from a button to a field', f => f.button.focus(), 'search', {}, true],
    ['from a field being typed into to another', f => f.search.focus(), 'button', {}, false],
    ['from a field whose own key asks for it', f => f.search.focus(), 'button', { from: 'search' }, true],
  ])('%s: %s', (_, before, target, options, moved) => {
    const f = counter()
    before(f)
    const was = document.activeElement
    const from = options.from ? f[options.from] : null
    expect(moveFocus(f[target], { from })).toBe(moved)
    expect(document.activeElement).toBe(moved ? f[target] : was)
  })

  it('takes the focus into a dialog that opens, its text selected', () => {
    const f = counter({ dialogOpen: true })
    f.search.focus()
    expect(moveFocus(f.amount, { select: true })).toBe(true)
    expect(document.activeElement).toBe(f.amount)
    expect([f.amount.selectionStart, f.amount.selectionEnd]).toEqual([0, 6])
  })

  it('never takes the focus out of an open dialog', () => {
    const f = counter({ dialogOpen: true })
    f.amount.focus()
    expect(moveFocus(f.search)).toBe(false)
    expect(document.activeElement).toBe(f.amount)
  })

  it('focuses the first field of a component', () => {
    const f = counter()
    const wrapper = document.createElement('div')
    const inner = document.createElement('input')
    wrapper.append(inner)
    document.body.append(wrapper)
    f.button.focus()
    expect(moveFocus({ $el: wrapper })).toBe(true)
    expect(document.activeElement).toBe(inner)
  })

  it('refuses a target that is gone', () => {
    expect(moveFocus(document.createElement('input'))).toBe(false)
    expect(moveFocus(null)).toBe(false)
  })
})

describe('a dialog gives the focus back to its opener', () => {
  let remove = () => {}
  afterEach(() => remove())
  const settled = () => new Promise(resolve => queueMicrotask(resolve))

  it.each([
    ['closes', f => f.dialog.classList.remove('v-overlay--active')],
    ['leaves the page', f => f.dialog.remove()],
  ])('when it %s', async (_, close) => {
    remove = installFocusReturn(document)
    const f = counter()
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    f.amount.focus()
    close(f)
    await settled()
    expect(document.activeElement).toBe(f.button)
  })

  it('leaves a focus that went elsewhere alone', async () => {
    remove = installFocusReturn(document)
    const f = counter()
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    f.amount.focus()
    f.search.focus()
    f.dialog.classList.remove('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(f.search)
  })

  it.each([
    ['is gone', menu => menu.remove()],
    ['stays a moment in its closed menu', menu => menu.classList.remove('v-overlay--active')],
  ])('gives it to the control that opened the menu when the menu entry that opened the dialog %s', async (_, closeMenu) => {
    remove = installFocusReturn(document)
    const f = counter()
    f.button.setAttribute('aria-controls', 'v-menu-7')
    const menu = document.createElement('div')
    menu.className = 'v-overlay v-overlay--active'
    const content = document.createElement('div')
    content.id = 'v-menu-7'
    const entry = document.createElement('button')
    content.append(entry)
    menu.append(content)
    document.body.append(menu)
    entry.focus()
    f.dialog.classList.add('v-overlay--active')
    f.amount.focus()
    closeMenu(menu)
    f.dialog.classList.remove('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(f.button)
  })

  it('gives it back to a nested dialog first, then to the page', async () => {
    remove = installFocusReturn(document)
    const f = counter()
    const inner = counter()
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    f.amount.focus()
    inner.dialog.classList.add('v-overlay--active')
    inner.amount.focus()
    inner.dialog.classList.remove('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(f.amount)
    f.dialog.classList.remove('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(f.button)
  })
})

describe('a dialog opens with the focus on its field', () => {
  let remove = () => {}
  afterEach(() => remove())
  const settled = () => new Promise(resolve => queueMicrotask(resolve))

  it.each([
    ['its first field', () => {}, 0],
    ['the field marked to take the keys', fields => fields[1].setAttribute('data-takes-keys', ''), 1],
    ['the field inside the marked component', fields => fields[1].parentElement.setAttribute('data-takes-keys', ''), 1],
  ])('%s, before the next key', async (_, mark, taken) => {
    remove = installFocusReturn(document)
    const f = counter()
    const fields = [f.amount, document.createElement('input')]
    const box = document.createElement('div')
    box.append(fields[1])
    f.dialog.append(box)
    mark(fields)
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(fields[taken])
  })

  it('selects the proposal of a figure field it gives the focus to', async () => {
    remove = installFocusReturn(document)
    const f = counter()
    f.amount.inputMode = 'decimal'
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    await settled()
    expect(document.activeElement).toBe(f.amount)
    expect([f.amount.selectionStart, f.amount.selectionEnd]).toEqual([0, '24.500'.length])
  })

  it('leaves the focus a screen already moved into the dialog', async () => {
    remove = installFocusReturn(document)
    const f = counter()
    const note = document.createElement('input')
    f.dialog.append(note)
    f.button.focus()
    f.dialog.classList.add('v-overlay--active')
    note.focus()
    await settled()
    expect(document.activeElement).toBe(note)
  })

  it("gives a screen's marked field the focus as it appears, unless a field has it", async () => {
    remove = installFocusReturn(document)
    const f = counter()
    f.button.focus()
    const scan = document.createElement('input')
    scan.setAttribute('data-takes-keys', '')
    document.body.append(scan)
    await settled()
    expect(document.activeElement).toBe(scan)
    f.search.focus()
    const second = document.createElement('input')
    second.setAttribute('data-takes-keys', '')
    document.body.append(second)
    await settled()
    expect(document.activeElement).toBe(f.search)
  })
})


// The component set's dialog listens for Escape only after a timer of its
// own, and a browser hands a key over before timers: an Escape typed as the
// dialog opens still closes it, once.
describe('an Escape typed as a dialog opens', () => {
  const timerTurn = () => new Promise(resolve => setTimeout(resolve))
  const escape = () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))

  it.each([
    ['before its timer has run', false],
    ['after its timer has run', true],
  ])('closes it %s', async (_, late) => {
    const remove = installFocusReturn(document)
    const wrapper = mountWithVuetify(VDialog, { props: { modelValue: false }, slots: { default: '<p>isi</p>' } })
    try {
      await timerTurn()
      await wrapper.setProps({ modelValue: true })
      if (late) await timerTurn()
      escape()
      await timerTurn()
      await timerTurn()
      expect(wrapper.emitted('update:modelValue')).toEqual([[false]])
    } finally {
      wrapper.unmount()
      remove()
    }
  })
})

describe('a screen opened by a navigation takes the keys typed as it opens', () => {
  let remove = () => {}
  afterEach(() => {
    remove()
    endScreenKeys()
  })
  const settled = () => new Promise(resolve => queueMicrotask(resolve))
  const key = (target, k) => target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }))
  // The screen shown, and the page's drawing of what its start set in motion done.
  const shown = async screen => {
    screenShown(screen)
    await nextTick()
  }

  // A link that opens the screen, and the screen: a container holding
  // `fields` (text inputs; "marked" takes the keys) once drawn.
  function navigation() {
    remove = installFocusReturn(document)
    const link = document.createElement('a')
    link.href = '#'
    document.body.append(link)
    link.focus()
    holdScreenKeys(document)
    const screen = document.createElement('div')
    const draw = (...kinds) => {
      const fields = kinds.map(kind => {
        const el = document.createElement(['spinner', 'bar', 'idle bar'].includes(kind) ? 'div' : 'input')
        if (kind === 'spinner') el.className = 'v-progress-circular v-progress-circular--indeterminate'
        if (kind === 'bar' || kind === 'idle bar') {
          // A running bar before the browser has seen it: no "active" class yet.
          el.className = 'v-progress-linear'
          el.setAttribute('aria-hidden', kind === 'bar' ? 'false' : 'true')
          el.innerHTML = '<div class="v-progress-linear__indeterminate"></div>'
        }
        if (kind === 'marked') el.setAttribute('data-takes-keys', '')
        if (kind === 'filled') el.value = 'KOPI-01'
        screen.append(el)
        return el
      })
      document.body.append(screen)
      return fields
    }
    return { link, screen, draw }
  }

  it.each([
    ['its first field', ['plain', 'plain'], 0, 'Kopi Susu'],
    ['its marked field', ['plain', 'marked'], 1, 'Kopi Susu'],
    ['after the text its field holds', ['filled'], 0, 'KOPI-01Kopi Susu'],
  ])('%s, typed before and after it is shown', async (_, kinds, taken, value) => {
    const { link, screen, draw } = navigation()
    for (const k of 'Kopi') key(link, k)
    const fields = draw(...kinds)
    await shown(screen)
    expect(document.activeElement).toBe(fields[taken])
    // Once it has the focus, the field types the keys itself: none is held.
    for (const k of ' Susu') expect(key(document.activeElement, k)).toBe(true)
    expect(fields[taken].value).toBe(value.slice(0, -' Susu'.length))
    expect(fields.filter((f, i) => i !== taken).map(f => f.value)).toEqual(kinds.filter((k, i) => i !== taken).map(() => ''))
  })

  it("gives the keys to the field the screen focused itself", async () => {
    const { link, screen, draw } = navigation()
    for (const k of '12') key(link, k)
    const [, nama] = draw('plain', 'plain')
    nama.focus()
    await shown(screen)
    expect(nama.value).toBe('12')
  })

  it.each([
    ['it draws once loaded', false],
    ['it shows while loading, so the answer cannot overwrite them', true],
  ])('keeps the keys while the screen loads, for the field %s', async (_, drawnAtOnce) => {
    const { link, screen, draw } = navigation()
    const [spinner, early] = draw('spinner', ...(drawnAtOnce ? ['plain'] : []))
    await shown(screen)
    for (const k of '0024') key(link, k)
    expect([document.activeElement, early?.value]).toEqual([link, drawnAtOnce ? '' : undefined])
    spinner.remove()
    const field = early ?? document.createElement('input')
    if (!early) screen.append(field)
    await settled()
    expect([document.activeElement, field.value]).toEqual([field, '0024'])
  })

  // The screen's field stands at once, its load begun as it is mounted (so
  // drawn after it is shown) or already under way, and the load's answer
  // fills the field: the keys come after it, never overwritten by it.
  it.each([
    ['a load begun as it is mounted', 'spinner', true],
    ['a running bar not yet seen on the screen', 'bar', false],
  ])('keeps the keys until %s has filled the field', async (_, loader, later) => {
    const { link, screen, draw } = navigation()
    for (const k of '12') key(link, k)
    const [field, early] = draw('plain', ...(later ? [] : [loader]))
    screenShown(screen)
    const [shownLoader] = later ? draw(loader) : [early]
    await nextTick()
    expect([document.activeElement, field.value]).toEqual([link, ''])
    field.value = 'PT Sumber Rejeki'
    shownLoader.remove()
    await settled()
    expect([document.activeElement, field.value]).toEqual([field, 'PT Sumber Rejeki12'])
  })

  it("gives the keys at once beside a table's idle bar", async () => {
    const { link, screen, draw } = navigation()
    for (const k of '12') key(link, k)
    const [field] = draw('plain', 'idle bar')
    await shown(screen)
    expect([document.activeElement, field.value]).toEqual([field, '12'])
  })

  it('gives the keys held to the field when the screen focused a control of its own', async () => {
    const { link, screen, draw } = navigation()
    for (const k of '12') key(link, k)
    const [field] = draw('plain')
    const button = document.createElement('button')
    screen.append(button)
    button.focus()
    await shown(screen)
    expect([document.activeElement, field.value]).toEqual([field, '12'])
  })

  it('gives no keys to a choice list', async () => {
    const { link, screen, draw } = navigation()
    const [choice, text] = draw('plain', 'plain')
    choice.inputMode = 'none'
    await shown(screen)
    key(link, '1')
    expect([document.activeElement, text.value]).toEqual([text, '1'])
  })

  it.each([
    ['a screen with no field', s => s.draw(), false],
    ['a click', s => { s.draw('plain'); window.dispatchEvent(new Event('pointerdown')) }, true],
    ['the focus going elsewhere', s => { s.draw('plain'); document.body.append(s.elsewhere); s.elsewhere.focus() }, true],
  ])('lets the keys go their own way after %s', async (_, happen, hasField) => {
    const s = navigation()
    s.elsewhere = document.createElement('button')
    await shown(s.screen)
    happen(s)
    const target = document.activeElement
    expect(key(target, 'a')).toBe(true)
    if (hasField) expect(s.screen.querySelector('input').value).toBe('')
  })
})
