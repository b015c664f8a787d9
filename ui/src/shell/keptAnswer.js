// A large answer kept off the page's thread: a worker of the page fetches the
// command, reads its answer as it arrives and keeps it, and hands the page its
// head (every field but the lists), each list's length and the rows the page
// asks for. A 66 MB answer read at once on the page's thread stops the page
// for a second, and read whole before anything is shown keeps the screen
// empty for seconds; the rows in view are a few dozen, and they are among the
// first to arrive.
import { answerReader } from './answerReader'

// How often the page hears of the lists' growth while the answer arrives: a
// list's places, and its virtual list's items with them, are counted again on
// the page at each (a few passes over 300,000 places).
const GROWN_EVERY_MS = 400
// How long the worker reads before it answers the page's asks for rows.
const READ_SLICE_MS = 25
// The first rows of each list travel with the message that tells of them, so
// a screen draws the top of its list without asking: more than a screen shows.
const FIRST_ROWS = 100

// The answer's fields but its lists, and each list's length.
export function splitAnswer(answer) {
  const head = {}
  const lengths = {}
  for (const [key, value] of Object.entries(answer ?? {})) {
    if (Array.isArray(value)) lengths[key] = value.length
    else head[key] = value
  }
  return { head, lengths }
}

export const rowsOf = (answer, list, from, to) => (answer?.[list] ?? []).slice(from, to)

const fieldCount = answer => (answer && typeof answer === 'object' ? Object.keys(answer).length : 0)

// Lets the worker's messages in between the pieces of a long read.
const nextTask = () => new Promise(resolve => setTimeout(resolve, 0))

// The worker's side: `fetch` and `post` are the worker's own. A "fetch"
// message carries the request the bridge made. A refusal goes back as its
// status, the ticket header's value and its text as it came. A success goes
// back as "answer" (its status, the ticket, then as for "grown") as soon as
// its first field is read, then as "grown" (the head and lengths read so far,
// the first rows of each list not told whole before, and whether it is
// whole) as more is read, the last one whole. A failure on the way goes back
// as "failed" with its text, and nothing of the answer is kept. A "rows"
// message asks for rows of a list; it is answered with what is read.
export function keptAnswerWorker(fetch, post, clock = () => performance.now()) {
  let reading = null
  return async function onMessage(data) {
    if (data.kind === 'rows') {
      post({ kind: 'rows', id: data.id, rows: rowsOf(reading?.value, data.list, data.from, data.to) })
      return
    }
    try {
      const response = await fetch(data.url, data.init)
      const ticket = response.headers?.get?.(data.ticketHeader) ?? null
      if (response.status !== 200) {
        post({ kind: 'answer', status: response.status, ticket, text: await response.text() })
        return
      }
      reading = answerReader()
      const tell = teller(reading, ticket, post, clock)
      await readBody(response, clock, text => {
        reading.push(text)
        tell(false)
      })
      reading.end()
      tell(true)
    } catch (e) {
      reading = null
      post({ kind: 'failed', message: e?.message || String(e) })
    }
  }
}

// Tells the page what `reader` holds: at once when asked to (`now`) or when a
// field is new (the head's figures, a list begun), else the lists' growth at
// most every GROWN_EVERY_MS. The first message is the answer, the rest "grown".
function teller(reader, ticket, post, clock) {
  let told = false
  let toldFields = 0
  let toldAt = 0
  const toldFirst = {}
  return function tell(now) {
    const fields = fieldCount(reader.value)
    if (!now && fields === toldFields && !(told && clock() - toldAt >= GROWN_EVERY_MS)) return
    const answer = reader.value ?? null
    const { head, lengths } = splitAnswer(answer)
    const first = {}
    for (const [list, length] of Object.entries(lengths)) {
      if ((toldFirst[list] ?? 0) >= Math.min(length, FIRST_ROWS)) continue
      first[list] = answer[list].slice(0, FIRST_ROWS)
      toldFirst[list] = first[list].length
    }
    const shape = { head, lengths, first, complete: reader.complete }
    post(told ? { kind: 'grown', ...shape } : { kind: 'answer', status: 200, ticket, ...shape })
    told = true
    toldFields = fields
    toldAt = clock()
  }
}

// Hands each piece of the body's text to `onText` as it arrives, a character
// cut between two pieces put together first, and lets the worker's messages
// in every READ_SLICE_MS.
async function readBody(response, clock, onText) {
  if (!response.body) return
  const bytes = response.body.getReader()
  const decoder = new TextDecoder()
  let sliceStart = clock()
  try {
    for (;;) {
      const { done, value } = await bytes.read()
      if (done) break
      onText(decoder.decode(value, { stream: true }))
      if (clock() - sliceStart >= READ_SLICE_MS) {
        await nextTask()
        sliceStart = clock()
      }
    }
    onText(decoder.decode())
  } catch (e) {
    // A malformed answer is not read on.
    bytes.cancel().catch(() => {})
    throw e
  }
}
