// One record per intent for a dialog that records money or stock: its save
// runs once at a time and only while the dialog is open (a second Enter or
// click while the first is on its way, or on a dialog fading out, records
// nothing); after it the dialog closes, or stays showing its next state with
// the figures it took emptied (never a new proposal) and no button of it
// focused, so nothing the person did not type is one key from a second record.
import { ref } from 'vue'
import { focusedControl, moveFocus } from '@/shell/focus'

const BUTTON = 'button, [role="button"], input[type="submit"], input[type="button"]'

// `isOpen()` says whether the dialog is open. `record(save)` runs `save`
// unless a save runs or the dialog has closed; `busy` is true while one runs.
export function useRecording(isOpen) {
  const busy = ref(false)
  async function record(save) {
    if (busy.value || !isOpen()) return
    busy.value = true
    try {
      await save()
    } finally {
      busy.value = false
    }
  }
  return { busy, record }
}

// For a dialog that stays open after its save: empties `keys` of `form` (the
// record its fields show) and, when the focus is on a button (the save just
// pressed), moves it to `field`.
export function settleRecorded(form, keys, field) {
  for (const key of keys) form[key] = ''
  const active = focusedControl()
  if (active?.matches?.(BUTTON)) moveFocus(field, { from: active })
}
