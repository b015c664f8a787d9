import { describe, expect, it, vi } from 'vitest'
import { keptAnswerWorker, splitAnswer } from './keptAnswer'

const ANSWER = {
  date_start: '2025-06-01',
  ringkasan: { hpp_fifo: 5 },
  produk: [{ id_produk: 1 }, { id_produk: 2 }],
  persediaan: [{ id_produk: 3 }, { id_produk: 4 }, { id_produk: 5 }],
  total_nilai_fifo: 9,
}

const encode = text => new TextEncoder().encode(text)

// A response whose body arrives as the byte pieces given, then as the test
// hands more (`more`), until it ends (`end`) or fails (`fail`).
function streamed(pieces, { status = 200, ticket = null } = {}) {
  let control
  const body = new ReadableStream({
    start(c) {
      control = c
      pieces.forEach(p => c.enqueue(p))
    },
  })
  const response = new Response(body, { status, headers: ticket ? { 'X-Ticket': ticket } : {} })
  return {
    fetch: async () => response,
    more: piece => control.enqueue(piece),
    end: () => control.close(),
    fail: message => control.error(new TypeError(message)),
  }
}

const whole = (text, options) => {
  const body = streamed([encode(text)], options)
  body.end()
  return body.fetch
}

function worker(fetch) {
  const posted = []
  const onMessage = keptAnswerWorker(fetch, m => posted.push(m))
  const reading = onMessage({ kind: 'fetch', url: '/ipc/x', init: {}, ticketHeader: 'X-Ticket' })
  // Answers the worker's reply to an ask for rows.
  const rows = async (list, from, to) => {
    const id = posted.length + 1000
    await onMessage({ kind: 'rows', id, list, from, to })
    return posted.find(m => m.kind === 'rows' && m.id === id).rows
  }
  return { posted, reading, rows, last: () => posted.at(-1) }
}

// Everything the worker handed over of its answer: the head and lengths it
// told last, and every row of every list asked for.
async function handedOver(w) {
  const { head, lengths, complete } = w.last()
  const lists = {}
  for (const [list, length] of Object.entries(lengths)) lists[list] = await w.rows(list, 0, length)
  return { head, lengths, complete, lists }
}

const expected = text => {
  const answer = JSON.parse(text)
  const lists = Object.fromEntries(Object.entries(answer).filter(([, v]) => Array.isArray(v)))
  return { ...splitAnswer(answer), complete: true, lists }
}

describe('an answer kept in a worker', () => {
  it('hands over every field but the lists, in order, and each list by its length', () => {
    const { head, lengths } = splitAnswer(ANSWER)
    expect(JSON.stringify(head)).toBe('{"date_start":"2025-06-01","ringkasan":{"hpp_fifo":5},"total_nilai_fifo":9}')
    expect(lengths).toEqual({ produk: 2, persediaan: 3 })
  })

  it('answers the head, then the rows asked for, past the end cut at the end', async () => {
    const w = worker(whole(JSON.stringify(ANSWER), { ticket: 'baru' }))
    await w.reading
    const first = { produk: ANSWER.produk, persediaan: ANSWER.persediaan }
    expect(w.posted[0]).toEqual({ kind: 'answer', status: 200, ticket: 'baru', ...splitAnswer(ANSWER), first, complete: false })
    expect(w.last()).toEqual({ kind: 'grown', ...splitAnswer(ANSWER), first: {}, complete: true })
    await expect(w.rows('persediaan', 1, 10)).resolves.toEqual([{ id_produk: 4 }, { id_produk: 5 }])
  })

  // The body's bytes cut at every place: inside a name's multi-byte
  // characters, an escape, a number, a key, between a row and its comma.
  it('hands over what JSON.parse reads of the whole body, wherever its bytes are cut', async () => {
    const text = JSON.stringify({
      ringkasan: { hpp_fifo: -12.5e3 },
      produk: [{ nama_produk: 'Kopi ☕ "Kapal", 日本\\ 😀', hpp_fifo: 1234567 }, { nama_produk: 'é\n]' }],
      persediaan: [],
      total_nilai_fifo: 9007199254740991,
      produk_tidak_sinkron: 2,
    })
    const bytes = encode(text)
    for (let at = 0; at <= bytes.length; at++) {
      const body = streamed([bytes.slice(0, at), bytes.slice(at)])
      body.end()
      const w = worker(body.fetch)
      await w.reading
      expect(await handedOver(w)).toEqual(expected(text))
    }
  })

  it('hands the head and the first rows over before the rest arrives, and the totals after the lists once whole', async () => {
    const body = streamed([encode('{"ringkasan":{"hpp_fifo":5},"produk":[{"id":1},{"id":2},{"id":')])
    const w = worker(body.fetch)
    await vi.waitFor(() => expect(w.posted).toHaveLength(1))
    expect(w.posted[0]).toEqual({
      kind: 'answer',
      status: 200,
      ticket: null,
      head: { ringkasan: { hpp_fifo: 5 } },
      lengths: { produk: 2 },
      first: { produk: [{ id: 1 }, { id: 2 }] },
      complete: false,
    })
    await expect(w.rows('produk', 0, 2)).resolves.toEqual([{ id: 1 }, { id: 2 }])
    body.more(encode('3}],"total_nilai_fifo":9,"produk_tidak_sinkron":1}'))
    body.end()
    await w.reading
    expect(w.last()).toMatchObject({
      kind: 'grown',
      head: { ringkasan: { hpp_fifo: 5 }, total_nilai_fifo: 9, produk_tidak_sinkron: 1 },
      lengths: { produk: 3 },
      complete: true,
    })
    // The first rows as the page puts them together, message after message.
    expect(Object.assign({}, ...w.posted.map(m => m.first))).toEqual({ produk: [{ id: 1 }, { id: 2 }, { id: 3 }] })
  })

  it("sends a list's first hundred rows along once, with the messages that tell of them", async () => {
    const rows = Array.from({ length: 150 }, (_, id) => ({ id }))
    const text = JSON.stringify({ h: 1, l: rows })
    const cut = text.indexOf('{"id":120}')
    const body = streamed([encode(text.slice(0, cut))])
    const w = worker(body.fetch)
    await vi.waitFor(() => expect(w.posted).toHaveLength(1))
    body.more(encode(text.slice(cut)))
    body.end()
    await w.reading
    expect(w.posted.map(m => m.first)).toEqual([{ l: rows.slice(0, 100) }, {}])
  })

  it.each([
    ['a connection lost on the way as its message', body => body.fail('network error'), 'network error'],
    ['an answer cut off as such', body => body.end(), 'Jawaban aplikasi terputus sebelum lengkap'],
    ['a malformed answer as such', body => body.more(encode('x,')), 'Jawaban aplikasi tidak terbaca'],
  ])('tells %s once the head is out, and keeps nothing of it', async (_, breakOff, message) => {
    const body = streamed([encode('{"ringkasan":{},"produk":[{"id":1},')])
    const w = worker(body.fetch)
    await vi.waitFor(() => expect(w.posted).toHaveLength(1))
    breakOff(body)
    await w.reading
    expect(w.last()).toEqual({ kind: 'failed', message })
    await expect(w.rows('produk', 0, 1)).resolves.toEqual([])
  })

  it.each([
    ['a refusal as its status and text', whole('"Aksi ini hanya untuk Admin"', { status: 400 }), { kind: 'answer', status: 400, ticket: null, text: '"Aksi ini hanya untuk Admin"' }],
    ['a lost connection as its message', async () => Promise.reject(new TypeError('Failed to fetch')), { kind: 'failed', message: 'Failed to fetch' }],
    ['an empty answer as none', whole(''), { kind: 'answer', status: 200, ticket: null, head: {}, lengths: {}, first: {}, complete: true }],
  ])('answers %s', async (_, fetch, expected) => {
    const w = worker(fetch)
    await w.reading
    expect(w.posted).toEqual([expected])
  })
})
