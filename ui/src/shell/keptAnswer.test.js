import { describe, expect, it } from 'vitest'
import { keptAnswerWorker, splitAnswer } from './keptAnswer'

const ANSWER = {
  date_start: '2025-06-01',
  ringkasan: { hpp_fifo: 5 },
  produk: [{ id_produk: 1 }, { id_produk: 2 }],
  persediaan: [{ id_produk: 3 }, { id_produk: 4 }, { id_produk: 5 }],
  total_nilai_fifo: 9,
}

const answering = (status, text, ticket = null) => async () => ({
  status,
  headers: { get: name => (name === 'X-Ticket' ? ticket : null) },
  text: async () => text,
})

async function worker(fetch) {
  const posted = []
  const onMessage = keptAnswerWorker(fetch, m => posted.push(m))
  await onMessage({ kind: 'fetch', url: '/ipc/x', init: {}, ticketHeader: 'X-Ticket' })
  return { posted, onMessage }
}

describe('an answer kept in a worker', () => {
  it('hands over every field but the lists, in order, and each list by its length', () => {
    const { head, lengths } = splitAnswer(ANSWER)
    expect(JSON.stringify(head)).toBe('{"date_start":"2025-06-01","ringkasan":{"hpp_fifo":5},"total_nilai_fifo":9}')
    expect(lengths).toEqual({ produk: 2, persediaan: 3 })
  })

  it('answers the head, then the rows asked for, past the end cut at the end', async () => {
    const { posted, onMessage } = await worker(answering(200, JSON.stringify(ANSWER), 'baru'))
    expect(posted[0]).toEqual({ kind: 'answer', status: 200, ticket: 'baru', ...splitAnswer(ANSWER) })
    await onMessage({ kind: 'rows', id: 7, list: 'persediaan', from: 1, to: 10 })
    expect(posted[1]).toEqual({ kind: 'rows', id: 7, rows: [{ id_produk: 4 }, { id_produk: 5 }] })
  })

  it.each([
    ['a refusal as its status and text', answering(400, '"Aksi ini hanya untuk Admin"'), { kind: 'answer', status: 400, ticket: null, text: '"Aksi ini hanya untuk Admin"' }],
    ['a lost connection as its message', async () => Promise.reject(new TypeError('Failed to fetch')), { kind: 'failed', message: 'Failed to fetch' }],
  ])('answers %s', async (_, fetch, expected) => {
    const { posted } = await worker(fetch)
    expect(posted).toEqual([expected])
  })
})
