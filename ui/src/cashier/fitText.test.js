import { describe, expect, it } from 'vitest'
import { fittedFontSize } from './fitText'

describe('fittedFontSize', () => {
  it.each([
    ['keeps the size of a line that fits', { fontSize: 41.6, textWidth: 200, boxWidth: 247 }, 41.6],
    ['keeps the size of a line exactly as wide as its box', { fontSize: 41.6, textWidth: 247, boxWidth: 247 }, 41.6],
    ['halves the size of a line twice as wide as its box', { fontSize: 40, textWidth: 500, boxWidth: 250 }, 20],
    ['rounds down to a hundredth, never past the box', { fontSize: 41.6, textWidth: 610.3, boxWidth: 247 }, 16.83],
    ['keeps the size while the box has no width yet', { fontSize: 41.6, textWidth: 300, boxWidth: 0 }, 41.6],
    ['keeps the size when the text has not been measured', { fontSize: 41.6, textWidth: NaN, boxWidth: 247 }, 41.6],
  ])('%s', (_, given, size) => {
    expect(fittedFontSize(given)).toBe(size)
  })

  it('brings every width the text can take inside the box', () => {
    for (let textWidth = 248; textWidth < 5000; textWidth += 7.3) {
      const size = fittedFontSize({ fontSize: 41.6, textWidth, boxWidth: 247 })
      expect((textWidth * size) / 41.6).toBeLessThanOrEqual(247)
    }
  })
})
