// A list too long to send whole, read from a command that answers a page of
// it at a time, in the shape of a kept answer (the page bridge's
// invokeKept), so useKeptRows and AnswerList draw it the same way: the head
// (the answer's other fields), the list's length (the count the command
// answers beside the page) and the rows asked for by place, each page asked
// of the command once, when a row of it comes into view. The first page
// comes with the answer, so the top of the list is drawn without asking.

// `fetchPage(page)` calls the command for page `page` (from 1) of `pageSize`
// rows; its answer holds the page's rows in `list` and the count of all rows
// in `count`. Answers, once the first page is in (or rejects as its call
// does), { head, lengths, complete, whole, onGrow, onFail, rows(list, from,
// to), close() }: a later page that counts the rows otherwise (the records
// changed meanwhile) takes its head and count, and onGrow (the caller's) is
// called; a page that fails is asked again next time, and onFail (the
// caller's) hears of it. After close() nothing more is asked or told.
export async function pagedAnswer(fetchPage, { list, count = 'total', pageSize }) {
  const pages = new Map()
  let closed = false

  const split = reply => {
    const { [list]: rows, [count]: length, ...head } = reply
    return { rows: rows ?? [], length: length ?? 0, head }
  }
  const first = split(await fetchPage(1))
  pages.set(1, Promise.resolve(first.rows))

  const answer = {
    head: first.head,
    lengths: { [list]: first.length },
    complete: true,
    whole: Promise.resolve(),
    onGrow: null,
    onFail: null,
    rows,
    close() {
      closed = true
    },
  }

  // A page's rows, or null when its call failed.
  function pageRows(page) {
    if (!pages.has(page)) {
      const asked = fetchPage(page).then(
        reply => {
          const { rows, length, head } = split(reply)
          if (!closed && length !== answer.lengths[list]) {
            answer.head = head
            answer.lengths = { [list]: length }
            answer.onGrow?.()
          }
          return rows
        },
        e => {
          pages.delete(page)
          if (!closed) answer.onFail?.(e)
          return null
        },
      )
      pages.set(page, asked)
    }
    return pages.get(page)
  }

  // The rows at places from..to - 1 that are in, from the first on: the
  // pages they lie on are asked together, and the rows stop at a page that failed.
  async function rows(asked, from, to) {
    const end = Math.min(to, answer.lengths[list] ?? 0)
    const start = Math.max(0, from)
    if (closed || asked !== list || start >= end) return []
    const firstPage = Math.floor(start / pageSize) + 1
    const lastPage = Math.floor((end - 1) / pageSize) + 1
    const numbers = Array.from({ length: lastPage - firstPage + 1 }, (_, i) => firstPage + i)
    const got = await Promise.all(numbers.map(pageRows))
    if (closed) return []
    const failed = got.indexOf(null)
    const held = (failed < 0 ? got : got.slice(0, failed)).flat()
    const offset = (firstPage - 1) * pageSize
    return held.slice(start - offset, end - offset)
  }

  return answer
}
