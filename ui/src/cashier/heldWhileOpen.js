// What a closing dialog shows: the figures of the moment it was closed, so
// a sale emptied in the same step does not flash "Rp 0" while it fades out.
import { shallowRef, watch } from 'vue'

// A ref that follows `live()` while `open()` holds and keeps its last value
// once it no longer does. Changes made together with the closing (in the
// same tick) are not taken.
export function heldWhileOpen(open, live) {
  const shown = shallowRef(live())
  watch(live, value => {
    if (open()) shown.value = value
  })
  watch(open, isOpen => {
    if (isOpen) shown.value = live()
  })
  return shown
}
