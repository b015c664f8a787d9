// A dialog asking about one row, whose action runs once at a time: pressing
// its button again while the action runs does nothing.
import { reactive } from 'vue'

export function useRowDialog() {
  const dialog = reactive({ open: false, row: null, busy: false })

  function openFor(row) {
    Object.assign(dialog, { open: true, row, busy: false })
  }

  // action(row) does the work and closes the dialog when it should; fail(error)
  // tells of a failure, the dialog staying open.
  async function run(action, fail) {
    if (dialog.busy) return
    dialog.busy = true
    try {
      await action(dialog.row)
    } catch (e) {
      fail(e)
    } finally {
      dialog.busy = false
    }
  }

  return { dialog, openFor, run }
}
