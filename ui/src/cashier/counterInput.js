// The counter's keyboard: telling a barcode scanner from typing by the key
// rhythm, the "qty*code" prefix, and the one window key handler's map of
// shortcuts and cart navigation. Pure functions of (state, key, time): the
// screen keeps the state and does what the answer names.

export const SCAN_GAP_MS = 50
export const SCAN_MIN_CHARS = 3
export const SCAN_SUPPRESS_CHARS = 8
export const SEARCH_MIN_CHARS = 2
export const SEARCH_DELAY_MS = 200

export const emptyScanner = () => ({ buffer: '', lastKeyAt: 0, pendingQty: 1 })

const isScanChar = key => typeof key === 'string' && key.length === 1 && /[0-9*]/.test(key)

// The whole number before the first "*", when it is above 0.
function qtyPrefix(text) {
  const n = parseInt(text.slice(0, text.indexOf('*')), 10)
  return Number.isFinite(n) && n > 0 ? n : null
}

// A digit or "*" joins the buffer when it is short, came fast, or follows a
// "*"; otherwise it starts the buffer anew.
export function bufferKey(scanner, key, now) {
  const gap = now - scanner.lastKeyAt
  const join = scanner.buffer.length < SCAN_MIN_CHARS || gap < SCAN_GAP_MS || scanner.buffer.includes('*')
  const buffer = join ? scanner.buffer + key : key
  const next = { ...scanner, buffer, lastKeyAt: now }
  if (buffer.includes('*')) {
    const q = qtyPrefix(buffer)
    if (q !== null) next.pendingQty = q
  }
  return next
}

// A scan text as its code and quantity: "5*899..." is 5 of "899...".
export function parseScan(text) {
  const t = String(text ?? '')
  if (!t.includes('*')) return { code: t.trim(), qty: 1 }
  return { code: t.slice(t.lastIndexOf('*') + 1).trim(), qty: qtyPrefix(t) ?? 1 }
}

// Whether an input in the search field should start a search: not while a
// scan is processed, not for a "qty*code", not while a scanner is typing.
export function searchAllowed({ text, scanning, scanner, now }) {
  if (scanning || String(text ?? '').includes('*')) return false
  return !(scanner.buffer.length >= SCAN_SUPPRESS_CHARS && now - scanner.lastKeyAt < SCAN_GAP_MS)
}

// The keys the unit dialog acts on.
const UNIT_DIALOG_KEYS = ['ArrowDown', 'ArrowUp', 'Enter', 'Escape']

// The window key handler. `view` says what is open: unitDialog (or
// unitsLoading, the units of a product chosen still on their way),
// paymentDialog, memberPicker, priceDialog, cartNav, editMode, cartEmpty,
// searchFocused, dialogFocused (the focus is inside another dialog: the
// points, promotion detail, held carts or a confirmation) and controlFocused
// (the focus is on a button or another control of the screen); `shift` says
// Shift is held. Answers the next scanner state, the action for the screen
// (or null), whether the browser's own action is suppressed (`prevent`), and
// whether no field or dialog may see the key (`consume`).
export function handleKey(scanner, view, key, now) {
  const answer = (action, { prevent = false, consume = false, next = scanner } = {}) => ({
    scanner: next,
    action,
    prevent: prevent || consume,
    consume,
  })

  // The unit dialog, open or with its product's units on their way, takes
  // the arrows, Enter and Escape (held until the units are in). A scanner's
  // burst is never a choice of unit: its characters are gathered (its
  // quantity travels in its text, not over the unit being chosen) and its
  // Enter hands the scan on, to be added once the dialog has closed.
  if (view.unitDialog || view.unitsLoading) {
    if (key === 'Escape' && view.unitDialog) return answer('closeUnitDialog')
    if (isScanChar(key)) return answer(null, { prevent: true, next: { ...bufferKey(scanner, key, now), pendingQty: scanner.pendingQty } })
    if (key === 'Enter' && scanner.buffer.length >= SCAN_MIN_CHARS && now - scanner.lastKeyAt < SCAN_GAP_MS) return answer('scan', { consume: true })
    if (UNIT_DIALOG_KEYS.includes(key)) return answer('unitDialogKey', { consume: true, next: takeScan(scanner).scanner })
    return answer(null)
  }
  if (key === 'Escape') {
    if (view.paymentDialog) return answer('closePayment')
    if (view.memberPicker) return answer('closeMemberPicker')
    if (view.priceDialog) return answer('closePriceDialog')
    if (view.cartNav) return answer('endCartNav')
  }
  if (view.paymentDialog || view.priceDialog || view.memberPicker) return answer(null)

  if (key === 'End') return answer(view.editMode || view.cartEmpty ? null : 'openPayment', { prevent: true })
  if (key === 'F3') return answer(view.editMode ? null : 'hold', { prevent: true })
  if (key === 'F4') return answer(view.editMode ? null : 'openDrafts', { prevent: true })
  if (key === 'F1') return answer('focusSearch', { prevent: true })
  // Digits and Enter typed into another dialog's field are that field's: a
  // point amount must neither start a scan nor have its Enter taken.
  if (view.dialogFocused) return answer(null)
  // Shift+Tab moves the focus back as anywhere else (to the member card).
  if (key === 'Tab' && view.searchFocused && !view.cartNav && !view.shift) {
    return view.cartEmpty ? answer(null) : answer('startCartNav', { prevent: true })
  }
  if (view.cartNav) {
    const nav = { ArrowDown: 'navDown', ArrowUp: 'navUp', ArrowRight: 'plus', ArrowLeft: 'minus', Delete: 'remove' }
    return answer(nav[key] ?? null, { prevent: key in nav })
  }
  if (key === 'Enter' && scanner.buffer.length >= SCAN_MIN_CHARS) {
    // Enter on a focused button presses it: digits typed by hand a while ago
    // must not turn it into a scan. Only a scanner's burst still ends there.
    if (view.controlFocused && now - scanner.lastKeyAt >= SCAN_GAP_MS) return answer(null, { next: takeScan(scanner).scanner })
    return answer('scan', { consume: true })
  }
  if (isScanChar(key)) return answer(null, { next: bufferKey(scanner, key, now) })
  return answer(null)
}

// When a key was pressed: its event's own time stamp, since a busy page runs
// the handler long after the key (a scanner's 5 ms gaps then look like
// typing); the handler's clock only for an event that carries none. Both
// count from the page's time origin.
export function keyTime(stamp, clock) {
  return typeof stamp === 'number' && Number.isFinite(stamp) && stamp > 0 ? stamp : clock()
}

// When the search field's text changed, on the keys' clock: the input a key
// types comes with that key, in the same turn of the handler, so it is as old
// as the key's time stamp (a busy page handles a scanner's keys long after
// they came, and measuring its input by the handler's clock would take the
// scanner for a person and start searches in the middle of a scan). An input
// with no key just before it (a paste, the clear button) is as old as the
// handler's clock. `lastKey` is { stamp, handledAt } of the key handled last.
export function inputTime(lastKey, handledNow) {
  if (lastKey && handledNow - lastKey.handledAt < SCAN_GAP_MS) return lastKey.stamp
  return handledNow
}

// The unit to highlight in a scanned product's unit list: the one whose own
// barcode was scanned (a crate's), else the first.
export function scannedUnitIndex(units, row, code) {
  if (!row || row.kode_produk_satuan === null || row.kode_produk_satuan === undefined) return 0
  if (String(row.kode_produk_satuan) !== String(code)) return 0
  const i = units.findIndex(u => Number(u.id_satuan) === Number(row.id_satuan))
  return i < 0 ? 0 : i
}

// The scan taken out of the buffer: its text, and the emptied scanner.
export const takeScan = scanner => ({ text: scanner.buffer, scanner: { ...scanner, buffer: '', lastKeyAt: 0 } })

// Cart navigation: the selection after an arrow, clamped to the lines.
export function moveSelection(key, index, count) {
  if (count === 0) return 0
  if (key === 'ArrowDown' || key === 'navDown') return Math.min(index + 1, count - 1)
  if (key === 'ArrowUp' || key === 'navUp') return Math.max(index - 1, 0)
  return Math.min(Math.max(index, 0), count - 1)
}

// Search results and the unit list: arrows wrap around.
export function wrapHighlight(key, index, count) {
  if (count === 0) return -1
  if (key === 'ArrowDown') return (index + 1) % count
  if (key === 'ArrowUp') return index <= 0 ? count - 1 : index - 1
  return index
}

export const SHORTCUTS = Object.freeze([
  { key: 'F1', text: 'Fokus cari' },
  { key: 'F3', text: 'Pending' },
  { key: 'F4', text: 'Draft' },
  { key: 'End', text: 'Bayar' },
  { key: 'Tab', text: 'Nav cart' },
  { key: '↑↓', text: 'Pilih item' },
])

// The member picker: -1 is "UMUM"; down stops at the last row, up returns to -1.
export function pickerHighlight(key, index, count) {
  if (key === 'ArrowDown') return count === 0 ? -1 : Math.min(index + 1, count - 1)
  if (key === 'ArrowUp') return index <= 0 ? -1 : index - 1
  return index
}
