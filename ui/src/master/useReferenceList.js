// List state of one short reference list (categories or units): the whole
// list at once, searched by name, with the count of the unsearched list.
import { ref } from 'vue'
import { useToast } from '@/shell/notifications'
import { failureText } from '@/components/dialogErrors'
import { createLoadQueue, createSearchTimer } from './loadQueue'

export const REFERENCE_SEARCH_DELAY_MS = 350

// fetch(search) answers the rows; logLabel names the list in the console.
export function useReferenceList(fetch, logLabel) {
  const toast = useToast()

  const rows = ref([])
  const fullCount = ref(0)
  const search = ref('')
  const loading = ref(false)

  const queue = createLoadQueue({
    busy: loading,
    async perform() {
      const text = String(search.value ?? '').trim()
      return { text, rows: await fetch(text) }
    },
    apply(answer) {
      const list = Array.isArray(answer.rows) ? answer.rows : []
      if (answer.text === '') fullCount.value = list.length
      rows.value = list
    },
    fail(error) {
      console.error(`${logLabel}:`, error)
      // The rows stay as they were; the notice says why nothing changed.
      toast.error(failureText(error, 'Gagal memuat data'))
    },
  })

  const load = () => queue.ask()

  const searchTimer = createSearchTimer(REFERENCE_SEARCH_DELAY_MS)
  const searchLater = () => searchTimer.restart(load)

  function clearSearch() {
    searchTimer.cancel()
    search.value = ''
    return load()
  }

  return { rows, fullCount, search, loading, load, searchLater, clearSearch }
}
