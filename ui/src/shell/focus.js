// The one way the page moves the focus. A move happens at once, in the task
// that asks for it (never by a timer, which would race the keys a person is
// typing), and it is refused where it would take the focus from a person:
// from a field being typed into, or from a dialog that is open. A dialog,
// when it closes, gives the focus back to the control that had it when the
// dialog opened.
import { nextTick } from 'vue'

// An open dialog of the page: a Vuetify dialog or the in-page file picker.
const OPEN_DIALOG = '.v-dialog.v-overlay--active, [data-orven-path-dialog]'

// Whether the focus has nowhere to stay: on the body, or inside a dialog or
// menu that has closed (its content stays a moment while it fades out).
export function focusLost(doc = globalThis.document) {
  const el = doc?.activeElement
  if (!el || el === doc.body) return true
  const overlay = el.closest?.('.v-overlay')
  return Boolean(overlay && !overlay.classList.contains('v-overlay--active'))
}

// The control that has the focus now, or null.
export function focusedControl(doc = globalThis.document) {
  return focusLost(doc) ? null : doc.activeElement
}

// The dialog drawn on top, or null.
export function openDialog(doc = globalThis.document) {
  const open = doc.querySelectorAll(OPEN_DIALOG)
  return open.length ? open[open.length - 1] : null
}

// A field a person types into.
export function typedInto(el) {
  if (!el) return false
  if (el.isContentEditable) return true
  if (el.tagName === 'TEXTAREA') return !el.readOnly && !el.disabled
  if (el.tagName !== 'INPUT') return false
  return !el.readOnly && !el.disabled && !['button', 'checkbox', 'radio', 'submit', 'reset', 'range', 'color', 'file'].includes(el.type)
}

// The element that takes the focus for `target`: an element, or a component
// (its first field, else its root).
function focusable(target) {
  if (!target) return null
  if (target instanceof Element) return target
  const root = target.$el
  if (!(root instanceof Element)) return null
  return root.querySelector('input, textarea, select') ?? root
}

// Moves the focus to `target` (an element or a component) and, with
// `select`, selects its text. Refused (false) when the target is gone, when a
// dialog is open that does not hold it, or when the focus is in a field being
// typed into other than `from` (the control, or list of controls, whose own
// key asked for the move; `true` when the person's own key or click asked for
// it wherever the focus is); a dialog opening takes the focus from the fields
// behind it.
export function moveFocus(target, { select = false, from = null } = {}) {
  const el = focusable(target)
  const doc = el?.ownerDocument
  if (!el?.isConnected) return false
  const dialog = openDialog(doc)
  if (dialog && !dialog.contains(el)) return false
  const active = doc.activeElement
  const intoDialog = Boolean(dialog && !dialog.contains(active))
  const owners = from === true ? [active] : [from].flat().map(focusable)
  const fromOwn = owners.some(owner => owner && (owner === active || owner.contains(active)))
  if (active !== el && typedInto(active) && !focusLost(doc) && !intoDialog && !fromOwn) return false
  if (active !== el) el.focus()
  if (select) el.select?.()
  return doc.activeElement === el
}

// Gives the focus back to `control` once the page has drawn a task's end, if
// the focus was lost meanwhile.
export async function giveFocusBack(control, doc = globalThis.document) {
  await nextTick()
  if (!control?.isConnected || !focusLost(doc)) return
  control.focus({ preventScroll: true })
}

// The control that opened the menu holding `el` (a menu names itself in its
// activator's aria-controls), or null.
function menuActivator(el, doc) {
  const overlay = el.closest?.('.v-overlay')
  if (!overlay) return null
  const named = [...doc.querySelectorAll('[aria-controls]')]
  for (let node = el; node && node !== overlay.parentElement; node = node.parentElement) {
    const activator = node.id && named.find(a => a.getAttribute('aria-controls') === node.id && !overlay.contains(a))
    if (activator) return activator
  }
  return null
}

// The mark of the field that takes the keys where it appears: a dialog's
// field other than its first, or a screen's field typed into on arrival.
export const TAKES_KEYS = 'data-takes-keys'

// The field of `root` that takes the keys: the marked one, else the first
// field typed into.
function keysField(root) {
  const marked = root.matches?.(`[${TAKES_KEYS}]`) ? root : root.querySelector(`[${TAKES_KEYS}]`)
  const within = marked ?? root
  const fields = [...(typedInto(within) ? [within] : []), ...within.querySelectorAll('input, textarea')]
  return fields.find(el => typedInto(el) && !el.closest('[inert]') && (el.checkVisibility?.() ?? true)) ?? null
}

// ---- Keys typed while a screen opens ----
// A screen opened by a link or a button is drawn only after the navigation
// and the leaving screen's transition: a printable key typed meanwhile would
// land on the link, or nowhere. From the navigation's start such keys are
// held, and once the new screen is shown they are typed into its field, as a
// dialog's field takes the keys typed as it opens: the field the screen
// focused itself, else its marked field, else its first. A key typed while
// the focus still stays on the opener (or nowhere) after the screen is shown
// takes the same road; a screen that shows it is loading gets them once it
// has loaded. The hold ends as soon as the keys have a field, the focus goes
// elsewhere or the person clicks, and on a screen that shows no field once
// it has loaded.

// The hold of the moment, or null: the text held, the control that had the
// focus when the navigation began, and the new screen's element once shown.
let screenKeys = null

// A screen still loading: a spinner, a running bar without a value or a
// skeleton of its own (not a button's or a field's). A bar with a value is a
// figure, and a table's idle bar stays drawn hidden: neither is a load under
// way. A bar says it runs by its aria-hidden from its first frame; its
// "active" class waits until the browser has seen it on the screen.
function screenLoading(root) {
  const running = [
    ...root.querySelectorAll('.v-progress-circular--indeterminate, .v-skeleton-loader'),
    ...[...root.querySelectorAll('.v-progress-linear__indeterminate')].map(el => el.closest('.v-progress-linear[aria-hidden="false"]')),
  ]
  return running.some(el => el && (el.checkVisibility?.() ?? true) && !el.closest('.v-btn, .v-field'))
}

// The field of a screen that takes the keys: the marked one, else the first
// field typed into that stands on the screen itself (not in a menu, a
// dialog or a drawer).
function screenField(root) {
  // A choice list's field (inputmode "none") is no place for typed keys.
  const onScreen = el =>
    typedInto(el) &&
    el.inputMode !== 'none' &&
    !el.closest('[inert], .v-overlay, .v-navigation-drawer') &&
    (el.checkVisibility?.() ?? true)
  const marked = [...root.querySelectorAll(`[${TAKES_KEYS}]`)].map(keysField).find(el => el && onScreen(el))
  return marked ?? [...root.querySelectorAll('input, textarea')].find(onScreen) ?? null
}

// Types `text` into the focused `field` where its caret stands, as keys
// would: the field's own input handlers (a figure's refusals included) see it.
function typeText(field, text) {
  if (!text) return
  const doc = field.ownerDocument
  if (doc.execCommand?.('insertText', false, text) && field.value.includes(text)) return
  const start = field.selectionStart ?? field.value.length
  const end = field.selectionEnd ?? start
  field.setRangeText(text, start, end, 'end')
  field.dispatchEvent(new doc.defaultView.InputEvent('input', { bubbles: true, data: text, inputType: 'insertText' }))
}

// Holds the printable keys typed from now until the next screen is shown;
// a hold already waiting for its screen (a navigation redirected) goes on.
export function holdScreenKeys(doc = globalThis.document) {
  if (screenKeys && !screenKeys.root) return
  screenKeys = { text: '', opener: doc?.activeElement ?? null, root: null, doc }
}

// Ends the hold; what it held is dropped.
export function endScreenKeys() {
  screenKeys = null
}

// The screen of a navigation is shown in `root` (the element holding it).
// The keys wait until the page has drawn what the screen's own start set in
// motion: a load it begins as it is mounted shows first, so its answer
// cannot overwrite them.
export function screenShown(root) {
  const hold = screenKeys
  if (!hold || hold.root || !root) return
  nextTick(() => {
    if (screenKeys !== hold || hold.root) return
    hold.root = root
    deliverScreenKeys()
  })
}

// Gives the held keys to the shown screen's field when it has one.
function deliverScreenKeys() {
  const hold = screenKeys
  if (!hold?.root) return
  const { doc, root } = hold
  const active = doc.activeElement
  const dialog = openDialog(doc)
  // A dialog the screen opened, or a field the screen focused itself, has the
  // keys; a control of the screen that has the focus leaves held keys to the
  // screen's field, and with none held, the keys that follow are its own.
  const own = dialog ?? (root.contains(active) && !focusLost(doc) ? root : null)
  if (own && typedInto(active) && own.contains(active)) {
    endScreenKeys()
    typeText(active, hold.text)
    return
  }
  if (dialog || (own && !hold.text)) {
    endScreenKeys()
    return
  }
  // A screen still loading gets the keys once what it loads is in, so its
  // answer never overwrites them.
  const field = screenField(root)
  const loading = screenLoading(root)
  if (!field && !loading) endScreenKeys()
  if (!field || loading || !hold.text) return
  // Ended first: the focus moving in below is the hold's own doing.
  endScreenKeys()
  field.focus()
  if (field.inputMode === 'decimal') field.select()
  else field.setSelectionRange?.(field.value.length, field.value.length)
  typeText(field, hold.text)
}

function holdKey(event) {
  const hold = screenKeys
  if (!hold || event.defaultPrevented || event.isComposing || event.ctrlKey || event.metaKey || event.altKey) return
  if (typeof event.key !== 'string' || event.key.length !== 1) return
  const { doc, root } = hold
  const target = event.target
  if (root?.contains(target) || openDialog(doc)?.contains(target)) return
  // Once the screen is shown, only keys still meant for the opener are held.
  if (root && target !== hold.opener && !focusLost(doc)) {
    endScreenKeys()
    return
  }
  event.preventDefault()
  hold.text += event.key
  deliverScreenKeys()
}

function heldFocusMoved(event) {
  const hold = screenKeys
  if (!hold?.root) return
  const { doc, root } = hold
  if (root.contains(event.target) || openDialog(doc)?.contains(event.target)) deliverScreenKeys()
  else if (event.target !== hold.opener) endScreenKeys()
}

// Every dialog of the page opens with the focus on its field, at once, so a
// key typed right after the one that opened it lands there; and gives the
// focus back to its opener when it closes: the control that had the focus
// when the focus first went into the dialog, or, when that was an entry of a
// menu that is gone with it, the control that opened the menu. A screen's
// marked field takes the focus as it appears, unless a field has it. Installed
// once for the document; answers a function that removes it.
export function installFocusReturn(doc = globalThis.document) {
  const openers = new Map()
  // Dialogs opened whose field has not yet had the focus.
  const waiting = new Set()
  let wasOpen = new Set()
  const marksSeen = new WeakSet()
  let last = null
  // Dialogs of the component set opened since the page's last timer turn.
  // Such a dialog listens for Escape only once a timer of its own has made
  // it the top one, and the browser hands a key over before any timer: an
  // Escape typed as it opens is held until then and typed again.
  const opening = new Set()

  function onFocusIn(event) {
    const dialog = event.target.closest?.(OPEN_DIALOG)
    if (dialog && !openers.has(dialog) && last && !dialog.contains(last)) openers.set(dialog, [last, menuActivator(last, doc)])
    last = event.target
  }

  // A dialog just opened takes the focus onto its field; the topmost first.
  function takeKeys() {
    const open = new Set(doc.querySelectorAll(OPEN_DIALOG))
    for (const dialog of open) {
      if (wasOpen.has(dialog)) continue
      waiting.add(dialog)
      if (!dialog.matches('.v-dialog')) continue
      opening.add(dialog)
      setTimeout(() => opening.delete(dialog))
    }
    for (const dialog of waiting) if (!open.has(dialog)) waiting.delete(dialog)
    wasOpen = open
    const top = openDialog(doc)
    if (top && waiting.has(top)) {
      const field = keysField(top)
      // The dialog's own frame, which the component set focuses, is no field.
      const active = doc.activeElement
      if (top.contains(active) && active !== top && !active.classList.contains('v-overlay__content')) waiting.delete(top)
      else if (field) {
        waiting.delete(top)
        field.focus()
        // A figure's proposal is selected, so typed digits replace it.
        if (field.inputMode === 'decimal') field.select()
      }
    }
    if (top) return
    for (const mark of doc.querySelectorAll(`[${TAKES_KEYS}]`)) {
      if (marksSeen.has(mark) || mark.closest('.v-overlay')) continue
      const field = keysField(mark)
      if (!field) continue
      marksSeen.add(mark)
      if (focusLost(doc) || !typedInto(doc.activeElement)) field.focus()
    }
  }

  // Once a dialog has closed (or left the page) and the focus was lost with
  // it, its opener takes it back, unless another dialog is still open.
  function settle() {
    for (const [dialog, candidates] of openers) {
      if (dialog.isConnected && dialog.matches(OPEN_DIALOG)) continue
      openers.delete(dialog)
      const opener = candidates.find(c => c?.isConnected && !c.closest('.v-overlay:not(.v-overlay--active)'))
      if (!focusLost(doc) || !opener) continue
      const top = openDialog(doc)
      if (top && !top.contains(opener)) continue
      opener.focus({ preventScroll: true })
    }
  }

  function holdEscape(event) {
    if (event.key !== 'Escape') return
    takeKeys()
    if (!opening.has(openDialog(doc))) return
    event.preventDefault()
    event.stopImmediatePropagation()
    const { target } = event
    setTimeout(() => {
      const at = target.isConnected ? target : doc.activeElement ?? doc.body
      const again = { key: 'Escape', code: 'Escape', keyCode: 27, bubbles: true, cancelable: true, composed: true }
      at.dispatchEvent(new doc.defaultView.KeyboardEvent('keydown', again))
    })
  }

  doc.addEventListener('focusin', onFocusIn, true)
  doc.addEventListener('focusin', heldFocusMoved, true)
  // On the window, so the hold sees a key before any screen's own handler.
  doc.defaultView.addEventListener('keydown', holdEscape, true)
  doc.defaultView.addEventListener('keydown', holdKey, true)
  doc.defaultView.addEventListener('pointerdown', endScreenKeys, true)
  const watcher = new doc.defaultView.MutationObserver(() => {
    takeKeys()
    if (openers.size) settle()
    deliverScreenKeys()
  })
  watcher.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['class', 'aria-hidden'] })
  takeKeys()
  return () => {
    doc.removeEventListener('focusin', onFocusIn, true)
    doc.removeEventListener('focusin', heldFocusMoved, true)
    doc.defaultView.removeEventListener('keydown', holdEscape, true)
    doc.defaultView.removeEventListener('keydown', holdKey, true)
    doc.defaultView.removeEventListener('pointerdown', endScreenKeys, true)
    endScreenKeys()
    watcher.disconnect()
  }
}
