// A large answer kept off the page's thread: a worker of the page fetches the
// command, reads its answer and keeps it, and hands the page its head (every
// field but the lists), each list's length and the rows the page asks for.
// A 66 MB answer read at once on the page's thread stops the page for a
// second; the rows in view are a few dozen.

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

// The worker's side: `fetch` and `post` are the worker's own. A "fetch"
// message carries the request the bridge made; the answer goes back as its
// status, the ticket header's value and, for a success, its head and lengths
// (a refusal's text as it came). A "rows" message asks for rows of a list.
export function keptAnswerWorker(fetch, post) {
  let kept = null
  return async function onMessage(data) {
    if (data.kind === 'rows') {
      post({ kind: 'rows', id: data.id, rows: rowsOf(kept, data.list, data.from, data.to) })
      return
    }
    try {
      const response = await fetch(data.url, data.init)
      const ticket = response.headers?.get?.(data.ticketHeader) ?? null
      const text = await response.text()
      if (response.status !== 200) {
        post({ kind: 'answer', status: response.status, ticket, text })
        return
      }
      kept = text === '' ? null : JSON.parse(text)
      post({ kind: 'answer', status: 200, ticket, ...splitAnswer(kept) })
    } catch (e) {
      post({ kind: 'failed', message: e?.message || String(e) })
    }
  }
}
