// The product picker's search: at once when it is shown, then 300 ms after
// the text changes; only the answer of the latest search is shown.
import { reactive, ref } from 'vue'
import { createLoadQueue, createSearchTimer } from '@/master/loadQueue'

export const PRODUCT_SEARCH_DELAY_MS = 300

export function createProductSearch(search, { delay = PRODUCT_SEARCH_DELAY_MS } = {}) {
  const loading = ref(false)
  const state = reactive({ results: [] })
  const timer = createSearchTimer(delay)
  const queue = createLoadQueue({
    busy: loading,
    perform: text => search(text),
    apply: rows => {
      state.results = Array.isArray(rows) ? rows : []
    },
    fail: e => {
      state.results = []
      console.error('searchProdukPromo:', e)
    },
  })

  const run = text => queue.ask(text ?? '')

  // A change of the field's text; the chosen product's own name searches nothing.
  function input(text, chosen) {
    if (chosen && text === chosen.nama_produk) return
    timer.restart(() => run(text ?? ''))
  }

  // The answer, with the chosen product in front when the answer lacks it.
  function entries(chosen) {
    if (!chosen || state.results.some(p => p.id_produk === chosen.id_produk)) return state.results
    return [chosen, ...state.results]
  }

  return { state, loading, run, input, entries }
}
