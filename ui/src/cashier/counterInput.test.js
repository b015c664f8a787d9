import { describe, expect, it } from 'vitest'
import { emptyScanner, handleKey, inputTime, moveSelection, parseScan, searchAllowed, takeScan, wrapHighlight } from './counterInput'

const closed = { unitDialog: false, paymentDialog: false, memberPicker: false, priceDialog: false, cartNav: false, editMode: false, cartEmpty: false, searchFocused: true }

// Types keys at the given times; answers the last answer and the scanner.
function type(keys, { view = closed, start = 1_000, gap = 10, scanner = emptyScanner() } = {}) {
  let t = start
  let last
  for (const key of keys) {
    last = handleKey(scanner, view, key, t)
    scanner = last.scanner
    t += gap
  }
  return { last, scanner }
}

describe('scanner recognition', () => {
  it.each([
    ['5*8991234567890', 5, '8991234567890'],
    ['0*8991234567890', 1, '8991234567890'],
    ['*8991234567890', 1, '8991234567890'],
    ['2*3*777', 2, '777'],
    ['8991234567890', 1, '8991234567890'],
  ])('%s at scanner speed then Enter is %i of %s', (text, qty, code) => {
    const { last, scanner } = type([...text, 'Enter'])
    expect(last).toMatchObject({ action: 'scan', consume: true, prevent: true })
    const taken = takeScan(scanner)
    expect(taken.text).toBe(text)
    expect(taken.scanner).toEqual({ ...scanner, buffer: '', lastKeyAt: 0 })
    expect(parseScan(taken.text)).toEqual({ code, qty })
  })

  it('sets the pending quantity from the prefix as soon as the "*" is typed', () => {
    expect(type([...'12*']).scanner.pendingQty).toBe(12)
    expect(type([...'0*']).scanner.pendingQty).toBe(1)
  })

  it('takes three slow digits and Enter as a scan, not as the highlighted search result', () => {
    const { last, scanner } = type(['1', '2', '3', 'Enter'], { gap: 400 })
    expect(last.action).toBe('scan')
    expect(scanner.buffer).toBe('123')
  })

  it('restarts the buffer with a fourth digit 50 ms or more after the third, and not at 49 ms', () => {
    expect(type(['1', '2', '3', '4'], { gap: 50 }).scanner.buffer).toBe('4')
    expect(type(['1', '2', '3', '4'], { gap: 49 }).scanner.buffer).toBe('1234')
  })

  it('keeps a digit typed by hand until letters and Enter start a scan of the digits', () => {
    const { last, scanner } = type(['1', '2', '3', 'a', 'b', 'Enter'], { gap: 500 })
    expect(last.action).toBe('scan')
    expect(scanner.buffer).toBe('123')
  })

  it('leaves Enter to a focused button after digits typed by hand, but a scanner still ends its burst there', () => {
    const view = { ...closed, searchFocused: false, controlFocused: true }
    const byHand = type([...'899', 'Enter'], { view, gap: 400 })
    expect(byHand.last).toMatchObject({ action: null, consume: false, prevent: false })
    expect(byHand.scanner.buffer).toBe('')
    const scanned = type([...'8991001', 'Enter'], { view, gap: 5 })
    expect(scanned.last).toMatchObject({ action: 'scan', consume: true })
    expect(scanned.scanner.buffer).toBe('8991001')
  })

  it('lets Enter through with fewer than 3 buffered characters, and digits reach the field', () => {
    const { last } = type(['1', '2', 'Enter'])
    expect(last).toMatchObject({ action: null, consume: false })
    expect(type(['7']).last).toMatchObject({ action: null, consume: false, prevent: false })
  })

  it('buffers nothing during cart navigation or with a dialog that holds the keys', () => {
    for (const view of [{ ...closed, cartNav: true }, { ...closed, paymentDialog: true }]) {
      expect(type([...'12345'], { view }).scanner.buffer).toBe('')
    }
  })

  // The unit dialog open, or its units on their way: a scanner's burst is a
  // scan (its quantity left off the unit being chosen), keys typed by hand
  // are the dialog's.
  it.each([
    ['open', { ...closed, unitDialog: true }],
    ['loading its units', { ...closed, unitsLoading: true }],
  ])('tells a scan from a choice of unit with the unit dialog %s', (_, view) => {
    const burst = type([...'3*8991001', 'Enter'], { view, gap: 5 })
    expect(burst.last).toMatchObject({ action: 'scan', consume: true })
    expect(burst.scanner).toMatchObject({ buffer: '3*8991001', pendingQty: 1 })
    expect(type(['1'], { view }).last).toMatchObject({ action: null, prevent: true, consume: false })
    for (const key of ['ArrowDown', 'ArrowUp']) expect(type([key], { view }).last).toMatchObject({ action: 'unitDialogKey', consume: true })
    const byHand = type([...'123', 'Enter'], { view, gap: 400 })
    expect(byHand.last).toMatchObject({ action: 'unitDialogKey', consume: true })
    expect(byHand.scanner.buffer).toBe('')
    expect(type(['Escape'], { view }).last.action).toBe(view.unitDialog ? 'closeUnitDialog' : 'unitDialogKey')
    expect(type(['End'], { view }).last).toMatchObject({ action: null, consume: false })
  })

  it('leaves digits and Enter to a field inside another dialog: no buffer, no scan, nothing consumed', () => {
    const view = { ...closed, dialogFocused: true }
    const { scanner, last } = type([...'100', 'Enter'], { view })
    expect(scanner.buffer).toBe('')
    expect(last).toMatchObject({ action: null, consume: false, prevent: false })
    // A scan buffered before the dialog took the focus waits for the screen.
    const held = { buffer: '899', lastKeyAt: 1_000, pendingQty: 1 }
    expect(handleKey(held, view, 'Enter', 1_010)).toMatchObject({ action: null, consume: false, scanner: held })
  })

  it('suppresses the search while a scanner types eight characters, allows it after a pause or for plain text', () => {
    const scanner = { buffer: '89912345', lastKeyAt: 1_000, pendingQty: 1 }
    expect(searchAllowed({ text: '8991', scanning: false, scanner, now: 1_049 })).toBe(false)
    expect(searchAllowed({ text: '8991', scanning: false, scanner, now: 1_050 })).toBe(true)
    expect(searchAllowed({ text: '5*89', scanning: false, scanner: emptyScanner(), now: 0 })).toBe(false)
    expect(searchAllowed({ text: 'teh', scanning: true, scanner: emptyScanner(), now: 0 })).toBe(false)
  })

  // The key came at 1,000 on the page's clock and was handled at 1,300.
  it.each([
    ['the input its handling typed is as old as the key', { stamp: 1_000, handledAt: 1_300 }, 1_300, 1_000],
    ['an input a gap after the last key is as old as the clock', { stamp: 1_000, handledAt: 1_300 }, 1_350, 1_350],
    ['an input before any key is as old as the clock', null, 1_300, 1_300],
  ])('%s', (_, lastKey, handledNow, time) => {
    expect(inputTime(lastKey, handledNow)).toBe(time)
  })
})

describe('the key map', () => {
  const act = (key, view = {}) => handleKey(emptyScanner(), { ...closed, ...view }, key, 0)

  it.each([
    ['Escape closes the unit dialog first', 'Escape', { unitDialog: true, paymentDialog: true }, 'closeUnitDialog'],
    ['Escape with payment and navigation closes only the payment', 'Escape', { paymentDialog: true, cartNav: true }, 'closePayment'],
    ['Escape then the member picker', 'Escape', { memberPicker: true, priceDialog: true }, 'closeMemberPicker'],
    ['Escape then the price dialog', 'Escape', { priceDialog: true, cartNav: true }, 'closePriceDialog'],
    ['Escape ends navigation', 'Escape', { cartNav: true }, 'endCartNav'],
    ['Escape alone does nothing', 'Escape', {}, null],
    ['keys go to the unit dialog', 'ArrowDown', { unitDialog: true }, 'unitDialogKey'],
    ['the payment dialog holds End', 'End', { paymentDialog: true }, null],
    ['End pays', 'End', {}, 'openPayment'],
    ['End with an empty cart does nothing', 'End', { cartEmpty: true }, null],
    ['End in edit mode does nothing', 'End', { editMode: true }, null],
    ['F3 holds, also with the held-cart list open', 'F3', {}, 'hold'],
    ['F3 holds with the focus inside the held-cart list', 'F3', { dialogFocused: true }, 'hold'],
    ['End pays with the focus inside a point dialog', 'End', { dialogFocused: true }, 'openPayment'],
    ['Tab inside a dialog is the browser\'s', 'Tab', { dialogFocused: true }, null],
    ['arrows inside a dialog stay with it during navigation', 'ArrowDown', { cartNav: true, dialogFocused: true }, null],
    ['F3 in edit mode does nothing', 'F3', { editMode: true }, null],
    ['F4 lists held carts', 'F4', {}, 'openDrafts'],
    ['F1 focuses the search', 'F1', { cartNav: true }, 'focusSearch'],
    ['Tab starts navigation', 'Tab', {}, 'startCartNav'],
    ['Tab with an empty cart moves the focus normally', 'Tab', { cartEmpty: true }, null],
    ['Shift+Tab from the search field moves the focus back', 'Tab', { shift: true }, null],
    ['Tab outside the search field is the browser\'s', 'Tab', { searchFocused: false }, null],
    ['ArrowRight in navigation is plus', 'ArrowRight', { cartNav: true }, 'plus'],
    ['ArrowLeft in navigation is minus', 'ArrowLeft', { cartNav: true }, 'minus'],
    ['Delete in navigation removes', 'Delete', { cartNav: true }, 'remove'],
    ['ArrowDown in navigation moves down', 'ArrowDown', { cartNav: true }, 'navDown'],
    ['letters in navigation are ignored', 'a', { cartNav: true }, null],
  ])('%s', (_, key, view, action) => {
    expect(act(key, view).action).toBe(action)
  })

  it('suppresses the browser for End, F1, F3, F4 and a Tab that starts navigation only', () => {
    for (const key of ['End', 'F1', 'F3', 'F4', 'Tab']) expect(act(key).prevent).toBe(true)
    expect(act('Tab', { cartEmpty: true }).prevent).toBe(false)
    expect(act('a').prevent).toBe(false)
  })

  it('clamps the cart selection and wraps result highlights', () => {
    expect(moveSelection('navDown', 2, 3)).toBe(2)
    expect(moveSelection('navUp', 0, 3)).toBe(0)
    expect(moveSelection('remove', 3, 3)).toBe(2)
    expect(wrapHighlight('ArrowDown', 2, 3)).toBe(0)
    expect(wrapHighlight('ArrowUp', 0, 3)).toBe(2)
    expect(wrapHighlight('ArrowDown', -1, 0)).toBe(-1)
  })
})

describe('the member picker highlight', () => {
  it.each([
    ['ArrowDown', -1, 0, -1],
    ['ArrowDown', -1, 3, 0],
    ['ArrowDown', 2, 3, 2],
    ['ArrowUp', 0, 3, -1],
    ['ArrowUp', -1, 3, -1],
    ['ArrowUp', 2, 3, 1],
  ])('%s from %i among %i goes to %i', async (key, from, count, to) => {
    const { pickerHighlight } = await import('./counterInput')
    expect(pickerHighlight(key, from, count)).toBe(to)
  })
})
