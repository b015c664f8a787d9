// A large answer kept off the page's thread: the page bridge fetches the
// command and hands each piece of the answer's body, as it arrives, to a
// worker of the page, which reads and keeps the answer and hands the page its
// head (every field but the lists), each list's length and the rows the page
// asks for. A 66 MB answer read at once on the page's thread stops the page
// for a second, and read whole before anything is shown keeps the screen
// empty for seconds; the rows in view are a few dozen, and they are among the
// first to arrive. The request goes out at once, while the worker starts.
import { answerReader } from './answerReader'

// How often the page hears of the lists' growth while the answer arrives: a
// list's places, and its virtual list's items with them, are counted again on
// the page at each (a few passes over 300,000 places).
const GROWN_EVERY_MS = 400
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

// The worker's side: `post` is the worker's own. The page sends "begin" for
// an answer, its body's bytes as "piece" messages and then "end", or "cut"
// with the text of what broke the body off. The answer goes back as "answer"
// as soon as its first field is read, then as "grown" as more is read, the
// last one whole; each carries the head and lengths read so far, the first
// rows of each list not told whole before, and whether it is whole. A
// failure on the way goes back as "failed" with its text, and nothing of the
// answer is kept. A "rows" message asks for rows of a list; it is answered
// with what is read. Each message is a task of its own, so an ask for rows
// waits for one piece at most.
export function keptAnswerWorker(post, clock = () => performance.now()) {
  let reading = null
  let decoder = null
  let tell = null
  const failed = e => {
    reading = null
    post({ kind: 'failed', message: e?.message || String(e) })
  }
  return function onMessage(data) {
    if (data.kind === 'rows') {
      post({ kind: 'rows', id: data.id, rows: rowsOf(reading?.value, data.list, data.from, data.to) })
    } else if (data.kind === 'begin') {
      reading = answerReader()
      decoder = new TextDecoder()
      tell = teller(reading, post, clock)
    } else if (reading && data.kind === 'cut') {
      failed(data.message)
    } else if (reading) {
      // Pieces after a failure find nothing being read, and are dropped.
      try {
        // A character cut between two pieces is put together first.
        const last = data.kind === 'end'
        reading.push(last ? decoder.decode() : decoder.decode(data.bytes, { stream: true }))
        if (last) reading.end()
        tell(last)
      } catch (e) {
        failed(e)
      }
    }
  }
}

// Tells the page what `reader` holds: at once when asked to (`now`) or when a
// field is new (the head's figures, a list begun), else the lists' growth at
// most every GROWN_EVERY_MS. The first message is the answer, the rest "grown".
function teller(reader, post, clock) {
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
    post({ kind: told ? 'grown' : 'answer', ...shape })
    told = true
    toldFields = fields
    toldAt = clock()
  }
}
