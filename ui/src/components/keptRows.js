// The rows of a kept answer's lists (the page bridge's invokeKept, or a
// paged command's answer, pagedAnswer.js) as a virtual list draws them: each list is drawn over its places (plain
// numbers), and the rows in view are asked of the answer as they come into
// view, then those around them, so a list of any length costs the page only
// what it shows. The rows in view of a list just shown are among the first
// rows, which the answer holds on the page, so they are drawn without waiting
// for the worker, which may still be reading pieces of the answer.
import { ref } from 'vue'

// Rows asked for beyond those in view, on each side, so a scroll of a few
// rows finds them there.
const AROUND = 50

// `kept` is a ref of the kept answer shown (null while none is).
export function useKeptRows(kept) {
  // The rows fetched so far of each list, by place; `fetched` counts their arrivals.
  let rowsByPlace = new Map()
  const fetched = ref(0)

  const rowsOf = list => {
    if (!rowsByPlace.has(list)) rowsByPlace.set(list, new Map())
    return rowsByPlace.get(list)
  }

  // Forgets the rows of the answer shown before: call it when `kept` is replaced.
  function forget() {
    rowsByPlace = new Map()
  }

  // The row at a place of a list, once fetched.
  function rowAt(list, place) {
    void fetched.value
    return rowsByPlace.get(list)?.get(place) ?? null
  }

  async function fetchRows(list, from, to) {
    const answer = kept.value
    if (!answer) return
    const end = Math.min(answer.lengths[list] ?? 0, to)
    const have = rowsOf(list)
    let first = Math.max(0, from)
    while (first < end && have.has(first)) first++
    if (first >= end) return
    const rows = await answer.rows(list, first, end)
    if (kept.value !== answer) return
    rows.forEach((row, k) => have.set(first + k, row))
    fetched.value++
  }

  // The rows in view (places from..to), then those around them.
  async function showRows(list, from, to) {
    await fetchRows(list, from, to)
    await fetchRows(list, from - AROUND, to + AROUND)
  }

  // A list's places, what its virtual list draws over.
  const placesOf = list => Array.from({ length: kept.value?.lengths[list] ?? 0 }, (_, i) => i)

  return { forget, rowAt, showRows, placesOf }
}
