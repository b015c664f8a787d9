// A dialog opened by a key opens at once with its field focused, and what it
// must load from the program arrives into it afterwards: a value the person
// has changed meanwhile stays theirs, and a confirmation (an Enter) asked for
// before the load is in runs once it is, with what was typed.
import { reactive } from 'vue'

export function useDialogLoad() {
  const state = reactive({ loading: false })
  let number = 0
  let waiting = null

  // Loads `fetch()` for the dialog just opened on `form` (a reactive record):
  // `fill(answer)` names the values the answer proposes, and each goes into
  // the form unless the person changed that field since the load began.
  // Answers the answer, or null when a newer load or `drop` replaced it;
  // throws the load's failure, after which a waiting confirmation is dropped.
  async function load(form, fetch, fill = () => ({})) {
    const n = ++number
    const start = { ...form }
    state.loading = true
    waiting = null
    let answer
    try {
      answer = await fetch()
    } catch (e) {
      if (n === number) drop()
      throw e
    }
    if (n !== number) return null
    for (const [key, value] of Object.entries(fill(answer) ?? {})) {
      if (Object.is(form[key], start[key])) form[key] = value
    }
    state.loading = false
    const confirm = waiting
    waiting = null
    confirm?.()
    return answer
  }

  // Runs `action` now, or once the running load is in (the last one asked).
  function whenLoaded(action) {
    if (!state.loading) return action()
    waiting = action
    return undefined
  }

  // Forgets the running load and what waits for it (the dialog closed).
  function drop() {
    number += 1
    state.loading = false
    waiting = null
  }

  return { state, load, whenLoaded, drop }
}
