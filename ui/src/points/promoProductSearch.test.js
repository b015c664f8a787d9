import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { deferred } from '@/testing/deferred'
import { createProductSearch } from './promoProductSearch'

const KOPI = { id_produk: 1, nama_produk: 'Kopi', kode_produk: 'K', units: [] }
const TEH = { id_produk: 2, nama_produk: 'Teh', kode_produk: 'T', units: [] }

describe('promotion product search', () => {
  let scope
  beforeEach(() => {
    vi.useFakeTimers()
    scope = effectScope()
  })
  afterEach(() => {
    scope.stop()
    vi.useRealTimers()
  })

  it('shows only the latest search, whatever order the answers come in', async () => {
    const answers = []
    const search = vi.fn(() => {
      const d = deferred()
      answers.push(d)
      return d.promise
    })
    const picker = scope.run(() => createProductSearch(search))
    picker.run('')
    picker.input('ko', null)
    vi.advanceTimersByTime(300)
    picker.input('teh', null)
    vi.advanceTimersByTime(300)
    // The first is still out: the later two wait, the last one wins.
    expect(search.mock.calls).toEqual([['']])
    answers[0].resolve([KOPI, TEH])
    await vi.runAllTimersAsync()
    expect(search.mock.calls).toEqual([[''], ['teh']])
    expect(picker.state.results).toEqual([])
    expect(picker.loading.value).toBe(true)
    answers[1].resolve([TEH])
    await vi.runAllTimersAsync()
    expect(picker.state.results).toEqual([TEH])
    expect(picker.loading.value).toBe(false)
  })

  it('waits 300 ms after the last change and skips the chosen name', async () => {
    const search = vi.fn(async () => [KOPI])
    const picker = scope.run(() => createProductSearch(search))
    picker.input('k', null)
    vi.advanceTimersByTime(200)
    picker.input('ko', null)
    vi.advanceTimersByTime(299)
    expect(search).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(search.mock.calls).toEqual([['ko']])
    await vi.runAllTimersAsync()
    picker.input('Kopi', KOPI)
    picker.input(null, null)
    vi.advanceTimersByTime(300)
    expect(search.mock.calls).toEqual([['ko'], ['']])
  })

  it('puts the chosen product in front when the answer lacks it, and empties on failure', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    let fail = false
    const search = vi.fn(async () => {
      if (fail) throw 'Database terkunci'
      return [TEH]
    })
    const picker = scope.run(() => createProductSearch(search))
    await picker.run('')
    expect(picker.entries(KOPI)).toEqual([KOPI, TEH])
    expect(picker.entries(TEH)).toEqual([TEH])
    fail = true
    await picker.run('x')
    await nextTick()
    expect(picker.state.results).toEqual([])
    expect(errors).toHaveBeenCalledWith('searchProdukPromo:', 'Database terkunci')
    errors.mockRestore()
  })
})
