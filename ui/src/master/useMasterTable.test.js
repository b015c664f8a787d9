import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { invoke } from '@/shell/bridge'
import { useToast } from '@/shell/notifications'
import { fmt, useMasterTable } from './useMasterTable'
import { deferred } from '@/testing/deferred'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn() }))

const flush = () => new Promise(r => setTimeout(r, 0))

let scope
function table(...args) {
  scope = effectScope()
  return scope.run(() => useMasterTable(...args))
}

beforeEach(() => {
  vi.clearAllMocks()
  useToast().state.text = ''
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => {
  scope?.stop()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('useMasterTable', () => {
  it('sends page, size, trimmed search and sort, then the extra arguments last', async () => {
    invoke.mockResolvedValue({ data: [{ id: 1 }], total: 7, filtered: 3 })
    const t = table('db_get_supplier_paged', 'kode')
    t.searchQuery.value = '  budi '
    await t.reload({ actorId: 4, sortDir: 'desc' })
    expect(invoke).toHaveBeenCalledWith('db_get_supplier_paged', {
      page: 1,
      limit: 250,
      search: 'budi',
      sortField: 'kode',
      sortDir: 'desc',
      actorId: 4,
    })
    expect(t.rows.value).toEqual([{ id: 1 }])
    expect(t.totalRecords.value).toBe(7)
    expect(t.filteredTotal.value).toBe(3)
    expect(t.isFiltered.value).toBe(true)
    expect(t.isLoading.value).toBe(false)
  })

  it.each([
    ['no filtered count', { data: [], total: 9 }, 9, 9],
    ['an empty reply', {}, 0, 0],
    ['no reply at all', null, 0, 0],
  ])('reads the totals of %s', async (_, reply, total, filtered) => {
    invoke.mockResolvedValue(reply)
    const t = table('cmd')
    await t.reload()
    expect(t.rows.value).toEqual([])
    expect(t.totalRecords.value).toBe(total)
    expect(t.filteredTotal.value).toBe(filtered)
  })

  it.each([
    // filtered, total, page size, page: pages, first, last
    [0, 0, 250, 1, 1, 1, 0],
    [0, 600, 250, 3, 3, 501, 600],
    [251, 900, 250, 2, 2, 251, 251],
    [250, 900, 250, 1, 1, 1, 250],
    [0, 1000, 100, 4, 10, 301, 400],
  ])('with filtered %i of %i by %i on page %i: %i pages, rows %i to %i', async (filtered, total, size, page, pages, first, last) => {
    invoke.mockResolvedValue({ data: [], total, filtered })
    const t = table('cmd')
    await t.reload()
    t.pageSize.value = size
    t.currentPage.value = page
    expect(t.totalPages.value).toBe(pages)
    expect(t.rangeStart.value).toBe(first)
    expect(t.rangeEnd.value).toBe(last)
  })

  it('sorts a column ascending, the same column again descending, and another column ascending from page 1', async () => {
    invoke.mockResolvedValue({ data: [], total: 1000 })
    const t = table('cmd')
    await t.reload()
    expect(t.sortField.value).toBe('nama')
    await t.sort('nama')
    expect([t.sortField.value, t.sortDir.value]).toEqual(['nama', 'desc'])
    await t.sort('nama')
    expect(t.sortDir.value).toBe('asc')
    await t.goPage(3)
    expect(t.currentPage.value).toBe(3)
    await t.sort('telepon')
    expect([t.sortField.value, t.sortDir.value, t.currentPage.value]).toEqual(['telepon', 'asc', 1])
    expect(invoke).toHaveBeenLastCalledWith('cmd', expect.objectContaining({ page: 1, sortField: 'telepon', sortDir: 'asc' }))
  })

  it('goes only to pages that exist, and not while a load runs', async () => {
    invoke.mockResolvedValue({ data: [], total: 600 })
    const scroller = { scrollToItem: vi.fn() }
    const t = table('cmd')
    t.scrollerRef.value = scroller
    await t.reload()
    invoke.mockClear()
    scroller.scrollToItem.mockClear()
    await t.goPage(0)
    await t.goPage(4)
    expect(invoke).not.toHaveBeenCalled()
    await t.goPage(3)
    expect(invoke).toHaveBeenCalledWith('cmd', expect.objectContaining({ page: 3 }))
    expect(scroller.scrollToItem).toHaveBeenCalledWith(0)

    const held = deferred()
    invoke.mockReturnValueOnce(held.promise)
    const running = t.reload()
    invoke.mockClear()
    await t.goPage(2)
    // The page number moves with the rows it numbers, when the answer comes.
    expect(t.currentPage.value).toBe(3)
    held.resolve({ data: [], total: 600 })
    await running
    expect(t.currentPage.value).toBe(1)
    expect(invoke).not.toHaveBeenCalled()
  })

  it('keeps the page number of the rows shown when a page fails to load', async () => {
    invoke.mockResolvedValue({ data: [{ id: 1 }], total: 600 })
    const t = table('cmd')
    await t.reload()
    invoke.mockRejectedValueOnce('Database terkunci')
    await t.goPage(2)
    expect(t.currentPage.value).toBe(1)
    expect(t.rows.value).toEqual([{ id: 1 }])
    expect(t.rangeStart.value).toBe(1)
  })

  it('drops a pending search when the search is cleared', async () => {
    vi.useFakeTimers()
    try {
      invoke.mockResolvedValue({ data: [], total: 0 })
      const t = table('cmd')
      t.searchQuery.value = 'ab'
      t.debouncedLoad()
      await t.clearSearch()
      invoke.mockClear()
      await vi.advanceTimersByTimeAsync(1000)
      expect(invoke).not.toHaveBeenCalled()
    } finally {
      vi.useRealTimers()
    }
  })

  it('loads once, 380 ms after the last call of the debounced load', async () => {
    vi.useFakeTimers()
    invoke.mockResolvedValue({ data: [], total: 0 })
    const t = table('cmd')
    t.searchQuery.value = 'a'
    t.debouncedLoad()
    vi.advanceTimersByTime(300)
    t.searchQuery.value = 'ab'
    t.debouncedLoad({ actorId: 2 })
    vi.advanceTimersByTime(379)
    expect(invoke).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(invoke).toHaveBeenCalledTimes(1)
    expect(invoke).toHaveBeenCalledWith('cmd', expect.objectContaining({ search: 'ab', actorId: 2 }))
  })

  it('runs a load asked for meanwhile after the running one, only the last, and ignores the older reply', async () => {
    const first = deferred()
    const last = deferred()
    invoke.mockReturnValueOnce(first.promise).mockReturnValueOnce(last.promise)
    const t = table('cmd')
    const running = t.reload()
    t.searchQuery.value = 'ku'
    t.reload({ tag: 'dropped' })
    t.searchQuery.value = 'kue'
    t.reload({ tag: 'kept' })
    expect(invoke).toHaveBeenCalledTimes(1)

    first.resolve({ data: [{ id: 'old' }], total: 5 })
    await flush()
    expect(t.rows.value).toEqual([])
    expect(t.isLoading.value).toBe(true)
    expect(invoke).toHaveBeenCalledTimes(2)
    expect(invoke).toHaveBeenLastCalledWith('cmd', expect.objectContaining({ search: 'kue', tag: 'kept' }))

    last.resolve({ data: [{ id: 'new' }], total: 5, filtered: 1 })
    await running
    expect(t.rows.value).toEqual([{ id: 'new' }])
    expect(t.filteredTotal.value).toBe(1)
    expect(t.isLoading.value).toBe(false)
    expect(invoke).toHaveBeenCalledTimes(2)
  })

  it('keeps a reset asked by a queued load that a later one replaced', async () => {
    invoke.mockResolvedValue({ data: [], total: 1000 })
    const t = table('cmd')
    await t.reload()
    await t.goPage(3)
    const held = deferred()
    invoke.mockReturnValueOnce(held.promise)
    const running = t.loadData(false)
    t.reload()
    t.loadData(false)
    held.resolve({ data: [], total: 1000 })
    await running
    expect(invoke).toHaveBeenLastCalledWith('cmd', expect.objectContaining({ page: 1 }))
  })

  it('says why a load failed and keeps the rows it had, while a superseded failure stays silent', async () => {
    invoke.mockResolvedValueOnce({ data: [{ id: 1 }], total: 1 })
    const t = table('db_get_member_paged')
    await t.reload()

    invoke.mockRejectedValueOnce('Sesi login tidak valid. Silakan login ulang.')
    await t.reload()
    expect(useToast().state.text).toBe('Sesi login tidak valid. Silakan login ulang.')
    expect(useToast().state.color).toBe('error')
    expect(console.error).toHaveBeenCalledWith('[db_get_member_paged] error:', 'Sesi login tidak valid. Silakan login ulang.')
    expect(t.rows.value).toEqual([{ id: 1 }])
    expect(t.totalRecords.value).toBe(1)
    expect(t.isLoading.value).toBe(false)

    useToast().state.text = ''
    const held = deferred()
    invoke.mockReturnValueOnce(held.promise).mockResolvedValueOnce({ data: [{ id: 2 }], total: 1 })
    const running = t.reload()
    t.reload()
    held.reject(new Error('database is locked'))
    await running
    expect(useToast().state.text).toBe('')
    expect(t.rows.value).toEqual([{ id: 2 }])
  })

  it('empties the search and loads from page 1', async () => {
    invoke.mockResolvedValue({ data: [], total: 1000 })
    const t = table('cmd')
    await t.reload()
    await t.goPage(2)
    t.searchQuery.value = 'x'
    await t.clearSearch()
    expect(t.isFiltered.value).toBe(false)
    expect(invoke).toHaveBeenLastCalledWith('cmd', expect.objectContaining({ page: 1, search: '' }))
  })

  it('drops a pending debounced load when its page goes away', async () => {
    vi.useFakeTimers()
    invoke.mockResolvedValue({ data: [] })
    const t = table('cmd')
    t.debouncedLoad()
    scope.stop()
    scope = null
    vi.advanceTimersByTime(1000)
    await nextTick()
    expect(invoke).not.toHaveBeenCalled()
  })
})

describe('fmt', () => {
  it.each([
    [1234567, '1.234.567'],
    [0, '0'],
    [null, '0'],
    [undefined, '0'],
    [-2500, '-2.500'],
  ])('writes %s as %s', (n, text) => {
    expect(fmt(n)).toBe(text)
  })
})
