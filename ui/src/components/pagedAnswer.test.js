import { describe, expect, it, vi } from 'vitest'
import { deferred } from '@/testing/deferred'
import { pagedAnswer } from './pagedAnswer'

const PAGE = 10

// A command over `length` rows ({ n } at place n) answering page `page` of
// PAGE rows, its count and a head field.
function answers(length, head = { saldo_awal: 5 }) {
  return async page => ({
    ...head,
    rows: Array.from({ length: Math.max(0, Math.min(PAGE, length - (page - 1) * PAGE)) }, (_, i) => ({
      n: (page - 1) * PAGE + i,
    })),
    total: length,
  })
}
const command = (length, head) => vi.fn(answers(length, head))
const places = rows => rows.map(r => r.n)
const open = fetchPage => pagedAnswer(fetchPage, { list: 'rows', pageSize: PAGE })

describe('a paged answer', () => {
  it('holds the head and the count of the first page, and its rows without asking again', async () => {
    const fetchPage = command(35)
    const answer = await open(fetchPage)
    expect(answer.head).toEqual({ saldo_awal: 5 })
    expect(answer.lengths).toEqual({ rows: 35 })
    expect(answer.complete).toBe(true)
    expect(places(await answer.rows('rows', 0, 8))).toEqual([0, 1, 2, 3, 4, 5, 6, 7])
    expect(fetchPage.mock.calls).toEqual([[1]])
  })

  it.each([
    ['within one later page', 12, 15, [2], [12, 13, 14]],
    ['across pages, each asked once', 8, 23, [2, 3], [8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22]],
    ['cut at the count', 33, 60, [4], [33, 34]],
    ['from before the first place', -50, 2, [], [0, 1]],
    ['past the count', 40, 50, [], []],
  ])('asks the pages of the places in view: %s', async (_, from, to, asked, expected) => {
    const fetchPage = command(35)
    const answer = await open(fetchPage)
    expect(places(await answer.rows('rows', from, to))).toEqual(expected)
    expect(fetchPage.mock.calls.slice(1).map(([page]) => page)).toEqual(asked)
    // Asked again, the rows are those already in.
    expect(places(await answer.rows('rows', from, to))).toEqual(expected)
    expect(fetchPage).toHaveBeenCalledTimes(1 + asked.length)
  })

  it('answers no rows of another list', async () => {
    const fetchPage = command(35)
    const answer = await open(fetchPage)
    expect(await answer.rows('other', 0, 10)).toEqual([])
    expect(fetchPage).toHaveBeenCalledTimes(1)
  })

  it('rejects as the first page does', async () => {
    await expect(open(vi.fn().mockRejectedValue(new Error('Akun tidak dikenal')))).rejects.toThrow('Akun tidak dikenal')
  })

  it('stops the rows at a page that failed, tells of it and asks it again next time', async () => {
    const good = answers(35)
    const fetchPage = vi.fn(good)
    const answer = await open(fetchPage)
    answer.onFail = vi.fn()
    fetchPage.mockImplementation(async page => (page === 3 ? Promise.reject(new Error('putus')) : good(page)))
    expect(places(await answer.rows('rows', 15, 32))).toEqual([15, 16, 17, 18, 19])
    expect(answer.onFail).toHaveBeenCalledWith(new Error('putus'))
    fetchPage.mockImplementation(good)
    expect(places(await answer.rows('rows', 25, 27))).toEqual([25, 26])
    expect(fetchPage.mock.calls.map(([page]) => page)).toEqual([1, 2, 3, 4, 3])
  })

  it('takes the head and the count of a later page that counts otherwise', async () => {
    const before = answers(35)
    const after = answers(41, { saldo_awal: 7 })
    const answer = await open(vi.fn(page => (page === 1 ? before(page) : after(page))))
    answer.onGrow = vi.fn()
    expect(places(await answer.rows('rows', 30, 32))).toEqual([30, 31])
    expect(answer.onGrow).toHaveBeenCalledTimes(1)
    expect(answer.head).toEqual({ saldo_awal: 7 })
    expect(answer.lengths).toEqual({ rows: 41 })
    // A page counting as the last one did tells nothing.
    await answer.rows('rows', 20, 22)
    expect(answer.onGrow).toHaveBeenCalledTimes(1)
  })

  it('once closed asks nothing and tells nothing of a page still on its way', async () => {
    const late = deferred()
    const good = answers(35)
    const fetchPage = vi.fn(page => (page === 2 ? late.promise.then(() => good(page)) : good(page)))
    const answer = await open(fetchPage)
    answer.onGrow = vi.fn()
    const pending = answer.rows('rows', 10, 12)
    answer.close()
    late.resolve()
    expect(await pending).toEqual([])
    expect(await answer.rows('rows', 20, 22)).toEqual([])
    expect(fetchPage.mock.calls.map(([page]) => page)).toEqual([1, 2])
    expect(answer.onGrow).not.toHaveBeenCalled()
  })
})
