// A dialog asking about one row, whose action runs once at a time and only
// while the dialog is open: pressing its button again while the action runs,
// or on the dialog fading out, does nothing.
import { reactive } from 'vue'
import { useRecording } from './recorded'

export function useRowDialog() {
  const { busy, record } = useRecording(() => dialog.open)
  const dialog = reactive({ open: false, row: null, busy })

  function openFor(row) {
    Object.assign(dialog, { open: true, row })
  }

  // action(row) does the work and closes the dialog when it should; fail(error)
  // tells of a failure, the dialog staying open.
  const run = (action, fail) =>
    record(async () => {
      try {
        await action(dialog.row)
      } catch (e) {
        fail(e)
      }
    })

  return { dialog, openFor, run }
}
