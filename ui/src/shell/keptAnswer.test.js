import { describe, expect, it } from 'vitest'
import { keptAnswerWorker, splitAnswer } from './keptAnswer'

const ANSWER = {
  date_start: '2025-06-01',
  ringkasan: { hpp_fifo: 5 },
  produk: [{ id_produk: 1 }, { id_produk: 2 }],
  persediaan: [{ id_produk: 3 }, { id_produk: 4 }, { id_produk: 5 }],
  total_nilai_fifo: 9,
}

const encode = text => new TextEncoder().encode(text)

// A worker handed an answer's body as the page hands it: "begin", then the
// byte pieces the test gives (`more`), then "end" or "cut".
function worker(pieces = []) {
  const posted = []
  const onMessage = keptAnswerWorker(m => posted.push(m))
  const more = piece => onMessage({ kind: 'piece', bytes: piece })
  onMessage({ kind: 'begin' })
  pieces.forEach(more)
  let asked = 1000
  // The worker's reply to an ask for rows.
  const rows = (list, from, to) => {
    const id = asked++
    onMessage({ kind: 'rows', id, list, from, to })
    return posted.find(m => m.kind === 'rows' && m.id === id).rows
  }
  return {
    posted,
    more,
    end: () => onMessage({ kind: 'end' }),
    cut: message => onMessage({ kind: 'cut', message }),
    rows,
    last: () => posted.at(-1),
  }
}

const whole = text => {
  const w = worker([encode(text)])
  w.end()
  return w
}

// Everything the worker handed over of its answer: the head and lengths it
// told last, and every row of every list asked for.
function handedOver(w) {
  const { head, lengths, complete } = w.last()
  const lists = {}
  for (const [list, length] of Object.entries(lengths)) lists[list] = w.rows(list, 0, length)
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

  it('answers the head, then the rows asked for, past the end cut at the end', () => {
    const w = whole(JSON.stringify(ANSWER))
    const first = { produk: ANSWER.produk, persediaan: ANSWER.persediaan }
    expect(w.posted[0]).toEqual({ kind: 'answer', ...splitAnswer(ANSWER), first, complete: false })
    expect(w.last()).toEqual({ kind: 'grown', ...splitAnswer(ANSWER), first: {}, complete: true })
    expect(w.rows('persediaan', 1, 10)).toEqual([{ id_produk: 4 }, { id_produk: 5 }])
  })

  // The body's bytes cut at every place: inside a name's multi-byte
  // characters, an escape, a number, a key, between a row and its comma.
  it('hands over what JSON.parse reads of the whole body, wherever its bytes are cut', () => {
    const text = JSON.stringify({
      ringkasan: { hpp_fifo: -12.5e3 },
      produk: [{ nama_produk: 'Kopi ☕ "Kapal", 日本\\ 😀', hpp_fifo: 1234567 }, { nama_produk: 'é\n]' }],
      persediaan: [],
      total_nilai_fifo: 9007199254740991,
      produk_tidak_sinkron: 2,
    })
    const bytes = encode(text)
    for (let at = 0; at <= bytes.length; at++) {
      const w = worker([bytes.slice(0, at), bytes.slice(at)])
      w.end()
      expect(handedOver(w)).toEqual(expected(text))
    }
  })

  it('hands the head and the first rows over before the rest arrives, and the totals after the lists once whole', () => {
    const w = worker([encode('{"ringkasan":{"hpp_fifo":5},"produk":[{"id":1},{"id":2},{"id":')])
    expect(w.posted).toEqual([
      { kind: 'answer', head: { ringkasan: { hpp_fifo: 5 } }, lengths: { produk: 2 }, first: { produk: [{ id: 1 }, { id: 2 }] }, complete: false },
    ])
    expect(w.rows('produk', 0, 2)).toEqual([{ id: 1 }, { id: 2 }])
    w.more(encode('3}],"total_nilai_fifo":9,"produk_tidak_sinkron":1}'))
    w.end()
    expect(w.last()).toMatchObject({
      kind: 'grown',
      head: { ringkasan: { hpp_fifo: 5 }, total_nilai_fifo: 9, produk_tidak_sinkron: 1 },
      lengths: { produk: 3 },
      complete: true,
    })
    // The first rows as the page puts them together, message after message.
    expect(Object.assign({}, ...w.posted.map(m => m.first))).toEqual({ produk: [{ id: 1 }, { id: 2 }, { id: 3 }] })
  })

  it("sends a list's first hundred rows along once, with the messages that tell of them", () => {
    const rows = Array.from({ length: 150 }, (_, id) => ({ id }))
    const text = JSON.stringify({ h: 1, l: rows })
    const cut = text.indexOf('{"id":120}')
    const w = worker([encode(text.slice(0, cut)), encode(text.slice(cut))])
    w.end()
    expect(w.posted.map(m => m.first)).toEqual([{ l: rows.slice(0, 100) }, {}])
  })

  it.each([
    ['a body cut off on the way as what cut it', w => w.cut('network error'), 'network error'],
    ['an answer that ends early as cut off', w => w.end(), 'Jawaban aplikasi terputus sebelum lengkap'],
    ['a malformed answer as such', w => w.more(encode('x,')), 'Jawaban aplikasi tidak terbaca'],
  ])('tells %s once the head is out, and keeps nothing of it', (_, breakOff, message) => {
    const w = worker([encode('{"ringkasan":{},"produk":[{"id":1},')])
    breakOff(w)
    expect(w.last()).toEqual({ kind: 'failed', message })
    // What follows a failure is not read.
    w.more(encode('{"id":2}]}'))
    w.end()
    expect(w.posted.filter(m => m.kind === 'failed')).toHaveLength(1)
    expect(w.rows('produk', 0, 1)).toEqual([])
  })

  it('answers an empty body as no answer', () => {
    expect(whole('').posted).toEqual([{ kind: 'answer', head: {}, lengths: {}, first: {}, complete: true }])
  })
})
