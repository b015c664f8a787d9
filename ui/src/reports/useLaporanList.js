// A paged list of a period under the report filter: one load at a time (the
// last one asked for wins), nothing asked while the dates are not valid, and
// the preset chips, the dates and a typed search that restart at page 1.
import { ref } from 'vue'
import { createLoadQueue, createSearchTimer } from '@/master/loadQueue'
import { errorText } from '@/users/userService'
import { useLaporanFilter } from './useLaporanFilter'

// name: the filter's storage name; perform(request) asks for one page;
// request({ f, payload, page, search }) builds what perform gets from the
// filter, its command payload, the page and the typed search.
export function useLaporanList({ name, perform, request }) {
  const { f, setPreset, valid, pesanTanggal, payload } = useLaporanFilter(name)
  const page = ref(1)
  const loading = ref(false)
  const error = ref('')
  const result = ref(null)
  const search = ref('')

  const queue = createLoadQueue({
    busy: loading,
    perform,
    apply(answer) {
      result.value = answer
    },
    fail(e) {
      error.value = errorText(e)
    },
  })

  function load() {
    if (!valid.value) return
    error.value = ''
    queue.ask(request({ f, payload: payload(), page: page.value, search: search.value }))
  }

  function reload() {
    page.value = 1
    load()
  }

  function onPreset(key) {
    setPreset(key)
    reload()
  }

  const searchTimer = createSearchTimer(300)
  function onSearch(value) {
    search.value = value ?? ''
    searchTimer.restart(reload)
  }

  return { f, valid, pesanTanggal, payload, page, loading, error, result, search, load, reload, onPreset, onSearch }
}
