// One list load at a time. A load asked for while one runs waits, a later
// ask replacing it, and starts when the running one ends; the running load's
// answer is then dropped unseen, so an older answer never replaces a newer one.
import { getCurrentScope, onScopeDispose } from 'vue'

// perform(request) fetches and returns the answer; apply(answer, request) and
// fail(error, request) handle the answer of the last request asked for;
// drop(answer, request) hears of an answer dropped unseen (a kept answer is
// closed there). merge(waiting, next) decides what waits when a new ask finds
// one waiting.
export function createLoadQueue({ busy, perform, apply, fail, drop = () => {}, merge = (_, next) => next }) {
  let waiting = null
  let hasWaiting = false

  async function drain(request) {
    busy.value = true
    try {
      for (;;) {
        let answer
        let error
        let failed = false
        try {
          answer = await perform(request)
        } catch (e) {
          failed = true
          error = e
        }
        if (hasWaiting) {
          if (!failed) drop(answer, request)
          request = waiting
          waiting = null
          hasWaiting = false
          continue
        }
        if (failed) fail(error, request)
        else apply(answer, request)
        return
      }
    } finally {
      busy.value = false
    }
  }

  // Resolves when the load (or, for a waiting ask, the running one) has ended.
  function ask(request) {
    if (busy.value) {
      waiting = hasWaiting ? merge(waiting, request) : request
      hasWaiting = true
      return Promise.resolve()
    }
    return drain(request)
  }

  return { ask }
}

// A timer that each call restarts, for loading a list a moment after the
// last keystroke; it is cancelled with the page that made it.
export function createSearchTimer(ms) {
  let timer = null

  function cancel() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function restart(fn) {
    cancel()
    timer = setTimeout(() => {
      timer = null
      fn()
    }, ms)
  }

  if (getCurrentScope()) onScopeDispose(cancel)
  return { restart, cancel }
}
