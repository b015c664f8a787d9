import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { deferred } from '@/testing/deferred'
import { createMemberSearch, initial, memberLine } from './memberSearch'

const ANI = { id_member: 1, kode_member: 'MBR-000001', nama: 'ani', telepon: '0812', total_point: 30 }

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('member picker', () => {
  it('searches once, 300 ms after the last keystroke, from two characters on', async () => {
    const search = vi.fn().mockResolvedValue([ANI])
    const picker = createMemberSearch(search)
    picker.input('a')
    vi.advanceTimersByTime(1000)
    expect(search).not.toHaveBeenCalled()
    picker.input('an')
    vi.advanceTimersByTime(200)
    picker.input('ani')
    vi.advanceTimersByTime(299)
    expect(search).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(search).toHaveBeenCalledTimes(1)
    expect(search).toHaveBeenCalledWith('ani')
    expect(picker.state.results).toEqual([ANI])
    picker.input('a')
    expect(picker.state.results).toEqual([])
  })

  it('drops an answer overtaken by later typing and keeps results when a search fails', async () => {
    const first = deferred()
    const search = vi.fn().mockReturnValueOnce(first.promise).mockRejectedValueOnce('putus')
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const picker = createMemberSearch(search)
    picker.input('an')
    vi.advanceTimersByTime(300)
    picker.input('ani')
    first.resolve([ANI])
    await flushPromises()
    expect(picker.state.results).toEqual([])
    vi.advanceTimersByTime(300)
    await flushPromises()
    expect(picker.state.results).toEqual([])
    expect(errors).toHaveBeenCalled()
    expect(picker.state.searching).toBe(false)
  })

  it('says nobody was found only after a finished empty search without a choice', async () => {
    const picker = createMemberSearch(vi.fn().mockResolvedValue([]))
    picker.input('zz')
    expect(picker.notFound()).toBe(false)
    vi.advanceTimersByTime(300)
    await flushPromises()
    expect(picker.notFound()).toBe(true)
    picker.choose(ANI)
    expect(picker.state.text).toBe('ani')
    expect(picker.notFound()).toBe(false)
    expect(picker.input(null)).toBe(true)
    expect(picker.state.selected).toBeNull()
  })

  it('writes the badge letter and the member line', () => {
    expect(initial(' budi')).toBe('B')
    expect(initial(null)).toBe('?')
    expect(memberLine(ANI)).toBe('MBR-000001 · 0812')
    expect(memberLine({ ...ANI, telepon: null })).toBe('MBR-000001')
  })
})
