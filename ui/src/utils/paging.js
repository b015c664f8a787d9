// The arithmetic of a paged list: how many pages its rows fill (at least one,
// so an empty list still has a page 1) and the rows a page shows.

export const pageCount = (total, size) => Math.max(1, Math.ceil((Number(total) || 0) / size))

export function rangeText(page, size, total) {
  const n = Number(total) || 0
  if (n === 0) return `0–0 dari 0`
  return `${(page - 1) * size + 1}–${Math.min(page * size, n)} dari ${n}`
}
