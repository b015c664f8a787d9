// The widths of a list's columns. A column has a fixed `width` or shares the
// rest of the row with the other columns without one.
// A column that may be empty names how a row fills it (`filled`): when no
// row shown fills it, it gives its room away and keeps only its head's.
export const EMPTY_COLUMN_WIDTH = 72

// Whether `column` is empty on every one of `rows` (a list without rows keeps
// its columns as they are).
export const isEmptyColumn = (column, rows) => typeof column.filled === 'function' && rows.length > 0 && !rows.some(row => column.filled(row))

// The flex style of a cell of `column` when the list shows `rows`.
export function columnStyle(column, rows = []) {
  const width = isEmptyColumn(column, rows) ? Math.min(EMPTY_COLUMN_WIDTH, column.width ?? EMPTY_COLUMN_WIDTH) : column.width
  if (width) return { flex: `0 0 ${width}px`, width: `${width}px` }
  return { flex: '1 1 0', minWidth: 0 }
}
