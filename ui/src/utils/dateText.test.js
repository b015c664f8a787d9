import { describe, expect, it } from 'vitest'
import { DATE_INVALID, keptDate, pickerDate, readDate, showDate } from './dateText'

describe('reading a typed date', () => {
  it.each([
    ['', null, null],
    ['   ', null, null],
    ['16/12/2026', '2026-12-16', null],
    ['1/2/2026', '2026-02-01', null],
    ['16-12-2026', '2026-12-16', null],
    ['16.12.2026', '2026-12-16', null],
    [' 16 / 12 / 2026 ', '2026-12-16', null],
    ['2026-12-16', '2026-12-16', null],
    ['29/02/2028', '2028-02-29', null],
    ['29/02/2026', null, DATE_INVALID],
    ['31/04/2026', null, DATE_INVALID],
    ['12/16/2026', null, DATE_INVALID],
    ['16/12/26', null, DATE_INVALID],
    ['16122026', null, DATE_INVALID],
    ['1O/12/2026', null, DATE_INVALID],
    ['besok', null, DATE_INVALID],
    ['00/01/2026', null, DATE_INVALID],
  ])('%j reads %j', (text, value, error) => {
    expect(readDate(text)).toEqual({ value, error })
  })

  it('shows what it keeps and reads back what it shows', () => {
    expect(showDate('2026-12-16')).toBe('16/12/2026')
    expect(showDate('2026-12-16 10:00:00')).toBe('16/12/2026')
    expect(showDate(null)).toBe('')
    expect(showDate('')).toBe('')
    expect(readDate(showDate('2028-02-29')).value).toBe('2028-02-29')
  })

  it("takes the calendar's day as the local day", () => {
    expect(keptDate(new Date(2026, 11, 16))).toBe('2026-12-16')
    expect(keptDate(pickerDate('2026-01-05'))).toBe('2026-01-05')
    expect(pickerDate('')).toBeNull()
  })
})
