import { describe, expect, it } from 'vitest'
import { GAP, clearLift } from './clearSpot'

// The button at rest: 48 pixels square, 25 from the end, above the bottom.
const HOME = { left: 951, right: 999, top: 682, bottom: 730 }
const box = (left, top, right, bottom) => ({ left, top, right, bottom })

describe('the spot of the scroll-to-top button', () => {
  it.each([
    ['nothing under it', [], 0],
    ['a control beside it, left of its column', [box(700, 680, 940, 720)], 0],
    ['a save button under its start', [box(850, 650, 990, 688)], 730 - 650 + GAP],
    ['a control just below it, within the gap', [box(900, 734, 1000, 760)], 730 - 734 + GAP],
    ['two controls stacked under it', [box(900, 690, 1000, 728), box(900, 640, 1000, 680)], 730 - 640 + GAP],
    ['two controls with room between them', [box(900, 690, 1000, 728), box(900, 500, 1000, 560)], 730 - 690 + GAP],
    ['an empty rectangle', [box(900, 700, 1000, 700)], 0],
  ])('%s: rises %i pixels', (_, controls, lift) => {
    expect(clearLift(HOME, controls, 384)).toBe(lift)
  })

  it('hides when no spot in the lower half is clear: a column of controls to the top', () => {
    const column = Array.from({ length: 20 }, (_, i) => box(900, i * 40, 1000, i * 40 + 36))
    expect(clearLift(HOME, column, 384)).toBeNull()
  })
})
