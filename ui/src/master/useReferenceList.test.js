import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { useToast } from '@/shell/notifications'
import { useReferenceList } from './useReferenceList'
import { deferred } from '@/testing/deferred'

let scope
function list(fetch) {
  scope = effectScope()
  return scope.run(() => useReferenceList(fetch, 'loadSatuan'))
}

beforeEach(() => {
  useToast().state.text = ''
})
afterEach(() => {
  scope?.stop()
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('useReferenceList', () => {
  it('counts the full list only from a load with an empty search', async () => {
    const fetch = vi.fn(async search => (search === '' ? [1, 2, 3] : [2]))
    const l = list(fetch)
    await l.load()
    expect(l.fullCount.value).toBe(3)
    l.search.value = '  b '
    await l.load()
    expect(fetch).toHaveBeenLastCalledWith('b')
    expect(l.rows.value).toEqual([2])
    expect(l.fullCount.value).toBe(3)
  })

  it('runs a reload asked for meanwhile after the running one and never shows the older answer', async () => {
    const first = deferred()
    const second = deferred()
    const fetch = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const l = list(fetch)
    const running = l.load()
    l.search.value = 'kg'
    l.load()
    first.resolve(['PCS', 'KG', 'BOX'])
    await new Promise(r => setTimeout(r, 0))
    expect(l.rows.value).toEqual([])
    expect(l.fullCount.value).toBe(0)
    expect(l.loading.value).toBe(true)
    second.resolve(['KG'])
    await running
    expect(fetch.mock.calls).toEqual([[''], ['kg']])
    expect(l.rows.value).toEqual(['KG'])
    expect(l.loading.value).toBe(false)
  })

  it('clears the search at once, cancelling a pending search', async () => {
    vi.useFakeTimers()
    const fetch = vi.fn(async () => [])
    const l = list(fetch)
    l.search.value = 'bo'
    l.searchLater()
    await l.clearSearch()
    vi.advanceTimersByTime(1000)
    expect(fetch.mock.calls).toEqual([['']])
  })
})
