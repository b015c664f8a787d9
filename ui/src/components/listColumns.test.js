import { describe, expect, it } from 'vitest'
import { EMPTY_COLUMN_WIDTH, columnStyle, isEmptyColumn } from './listColumns'

const merk = { kind: 'merk', width: 120, filled: row => Boolean(row.merk) }

describe('list columns', () => {
  it.each([
    ['fixed', { kind: 'no', width: 50 }, [], { flex: '0 0 50px', width: '50px' }],
    ['sharing the rest', { kind: 'nama' }, [], { flex: '1 1 0', minWidth: 0 }],
    ['filled by one row', merk, [{ merk: null }, { merk: 'Sania' }], { flex: '0 0 120px', width: '120px' }],
    ['empty on every row', merk, [{ merk: null }, { merk: '' }], { flex: `0 0 ${EMPTY_COLUMN_WIDTH}px`, width: `${EMPTY_COLUMN_WIDTH}px` }],
    ['of a list without rows', merk, [], { flex: '0 0 120px', width: '120px' }],
    ['narrower than the room of an empty one', { ...merk, width: 60 }, [{}], { flex: '0 0 60px', width: '60px' }],
  ])('a column %s', (_, column, rows, style) => {
    expect(columnStyle(column, rows)).toEqual(style)
  })

  it('calls a column without a filling rule never empty', () => {
    expect(isEmptyColumn({ kind: 'no', width: 50 }, [{}])).toBe(false)
  })
})
