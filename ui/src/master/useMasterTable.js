// List state of a paged master list (suppliers, members): page, search, sort
// and the rows of the current page, loaded through one list command.
import { computed, getCurrentScope, onScopeDispose, ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { failureText } from '@/components/dialogErrors'

export const DEFAULT_PAGE_SIZE = 250
export const SEARCH_DEBOUNCE_MS = 380

const numberFormat = new Intl.NumberFormat('id-ID')

// A count written the Indonesian way (1.234.567); 0 when missing.
export function fmt(n) {
  return numberFormat.format(n ?? 0)
}

export function useMasterTable(command, defaultSort = 'nama') {
  const toast = useToast()

  const rows = ref([])
  const totalRecords = ref(0)
  const filteredTotal = ref(0)
  const isLoading = ref(false)
  const scrollerRef = ref(null)
  const currentPage = ref(1)
  const pageSize = ref(DEFAULT_PAGE_SIZE)
  const searchQuery = ref('')
  const sortField = ref(defaultSort || 'nama')
  const sortDir = ref('asc')

  const shownTotal = computed(() => filteredTotal.value || totalRecords.value)
  const totalPages = computed(() => Math.max(1, Math.ceil(shownTotal.value / pageSize.value)))
  const isFiltered = computed(() => String(searchQuery.value ?? '').trim() !== '')
  const rangeStart = computed(() => (currentPage.value - 1) * pageSize.value + 1)
  const rangeEnd = computed(() => Math.min(currentPage.value * pageSize.value, shownTotal.value))

  // One load runs at a time. A request made meanwhile waits here, a later one
  // replacing it (a reset asked by any of them is kept), and runs when the
  // running load ends; the running load's reply is then dropped unseen, so
  // an answer to an older request never replaces a newer one.
  let queued = null
  let timer = null

  function scrollToTop() {
    const scroller = scrollerRef.value
    if (!scroller) return
    if (typeof scroller.scrollToItem === 'function') scroller.scrollToItem(0)
    else if (typeof scroller.scrollToIndex === 'function') scroller.scrollToIndex(0)
  }

  async function run(reset, extra) {
    if (reset) {
      currentPage.value = 1
      scrollToTop()
    }
    isLoading.value = true
    const args = {
      page: currentPage.value,
      limit: pageSize.value,
      search: String(searchQuery.value ?? '').trim(),
      sortField: sortField.value,
      sortDir: sortDir.value,
      ...(extra ?? {}),
    }
    let reply
    let failure
    let failed = false
    try {
      reply = await invoke(command, args)
    } catch (e) {
      failed = true
      failure = e
    }
    if (queued) {
      const next = queued
      queued = null
      return run(next.reset, next.extra)
    }
    if (failed) {
      console.error(`[${command}] error:`, failure)
      // The rows of the last good load stay; the page says what went wrong.
      toast.error(failureText(failure, 'Gagal memuat data'))
    } else {
      rows.value = reply?.data ?? []
      totalRecords.value = reply?.total ?? 0
      filteredTotal.value = reply?.filtered ?? reply?.total ?? 0
    }
    isLoading.value = false
  }

  function loadData(reset = false, extra = undefined) {
    if (isLoading.value) {
      queued = { reset: Boolean(reset) || Boolean(queued?.reset), extra }
      return Promise.resolve()
    }
    return run(Boolean(reset), extra)
  }

  const reload = extra => loadData(true, extra)

  function cancelTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function debouncedLoad(extra) {
    cancelTimer()
    timer = setTimeout(() => {
      timer = null
      loadData(true, extra)
    }, SEARCH_DEBOUNCE_MS)
  }

  function clearSearch(extra) {
    searchQuery.value = ''
    return loadData(true, extra)
  }

  function sort(field, extra) {
    sortDir.value = sortField.value === field && sortDir.value === 'asc' ? 'desc' : 'asc'
    sortField.value = field
    return loadData(true, extra)
  }

  function goPage(page, extra) {
    // While a load runs the page count is not yet known, so a page is not chosen then.
    if (page < 1 || page > totalPages.value || isLoading.value) return Promise.resolve()
    currentPage.value = page
    scrollToTop()
    return loadData(false, extra)
  }

  const onPageSizeChange = extra => loadData(true, extra)

  if (getCurrentScope()) onScopeDispose(cancelTimer)

  return {
    rows,
    totalRecords,
    filteredTotal,
    isLoading,
    scrollerRef,
    currentPage,
    pageSize,
    searchQuery,
    sortField,
    sortDir,
    totalPages,
    isFiltered,
    rangeStart,
    rangeEnd,
    loadData,
    reload,
    debouncedLoad,
    clearSearch,
    sort,
    goPage,
    onPageSizeChange,
    fmt,
  }
}
