// Gives the focus back to the control that started a task once the task's
// dialogs have closed. A dialog opened by code, not by an activator, leaves
// the focus on the page body when it closes, and the next Tab would start
// over at the top of the page.
import { nextTick } from 'vue'

// Whether the focus has nowhere to stay: on the body, or inside a dialog or
// menu that has closed (its content stays a moment while it fades out).
export function focusLost(doc) {
  const el = doc?.activeElement
  if (!el || el === doc.body) return true
  const overlay = el.closest?.('.v-overlay')
  return Boolean(overlay && !overlay.classList.contains('v-overlay--active'))
}

// The control that has the focus now, or null.
export function focusedControl(doc = globalThis.document) {
  return focusLost(doc) ? null : doc.activeElement
}

// Once the page has drawn the task's end (its control enabled again), puts
// the focus on `control` if the focus was lost meanwhile.
export async function giveFocusBack(control, doc = globalThis.document) {
  await nextTick()
  if (!control?.isConnected || !focusLost(doc)) return
  control.focus({ preventScroll: true })
}
