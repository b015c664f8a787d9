// List state of a paged master list (suppliers, members): page, search, sort
// and the rows of the current page, loaded through one list command.
import { computed, ref } from 'vue'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { failureText } from '@/components/dialogErrors'
import { formatAngka } from '@/utils/format'
import { createLoadQueue, createSearchTimer } from './loadQueue'

export const DEFAULT_PAGE_SIZE = 250
export const SEARCH_DEBOUNCE_MS = 380

// A count written the Indonesian way (1.234.567); 0 when missing.
export const fmt = n => formatAngka(n)

export function useMasterTable(command, defaultSort = 'nama') {
  const toast = useToast()

  const rows = ref([])
  const totalRecords = ref(0)
  const filteredTotal = ref(0)
  const isLoading = ref(false)
  // The last load failed: the page then shows no "no data yet" state.
  const loadFailed = ref(false)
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

  function scrollToTop() {
    const scroller = scrollerRef.value
    if (!scroller) return
    if (typeof scroller.scrollToItem === 'function') scroller.scrollToItem(0)
    else if (typeof scroller.scrollToIndex === 'function') scroller.scrollToIndex(0)
  }

  const queue = createLoadQueue({
    busy: isLoading,
    // A reset asked by a load that a later one replaced still happens.
    merge: (waiting, next) => ({ ...next, reset: waiting.reset || next.reset }),
    // The page number changes with the rows it numbers: a failed load keeps both.
    perform(request) {
      request.page = request.reset ? 1 : (request.page ?? currentPage.value)
      if (request.reset) scrollToTop()
      return invoke(command, {
        page: request.page,
        limit: pageSize.value,
        search: String(searchQuery.value ?? '').trim(),
        sortField: sortField.value,
        sortDir: sortDir.value,
        ...(request.extra ?? {}),
      })
    },
    apply(reply, request) {
      currentPage.value = request.page
      rows.value = reply?.data ?? []
      totalRecords.value = reply?.total ?? 0
      filteredTotal.value = reply?.filtered ?? reply?.total ?? 0
      loadFailed.value = false
    },
    fail(error) {
      console.error(`[${command}] error:`, error)
      loadFailed.value = true
      // The rows of the last good load stay; the notice says what went wrong.
      toast.error(failureText(error, 'Gagal memuat data'))
    },
  })

  const loadData = (reset = false, extra = undefined) => queue.ask({ reset: Boolean(reset), extra })

  const reload = extra => loadData(true, extra)

  const searchTimer = createSearchTimer(SEARCH_DEBOUNCE_MS)
  const debouncedLoad = extra => searchTimer.restart(() => loadData(true, extra))

  function clearSearch(extra) {
    searchQuery.value = ''
    searchTimer.cancel()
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
    scrollToTop()
    return queue.ask({ reset: false, page, extra })
  }

  const onPageSizeChange = extra => loadData(true, extra)

  return {
    rows,
    totalRecords,
    filteredTotal,
    isLoading,
    loadFailed,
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
