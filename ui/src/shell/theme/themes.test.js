import { describe, expect, it } from 'vitest'
import { contrastRatio } from '@/shell/color'
import { buildThemes, primaryColors } from './themes'

describe('filled buttons', () => {
  const themes = buildThemes()

  it.each(['light', 'dark'])('write at 4.5:1 on the fill of every colour in the %s theme', name => {
    const colors = themes[name].colors
    for (const kind of ['primary', 'secondary', 'success', 'info', 'warning', 'error']) {
      expect(contrastRatio(colors[`on-${kind}`], colors[`filled-${kind}`]), kind).toBeGreaterThanOrEqual(4.5)
    }
  })

  // The customizer's swatches and colours far from them.
  it.each(['#7367F0', '#A8AAAE', '#28C76F', '#00CFE8', '#FF9F43', '#EA5455', '#FFFF00', '#101010'])(
    'with a brand of %s read at 4.5:1 on its fill and on its glow, in both themes',
    color => {
      for (const dark of [false, true]) {
        const colors = primaryColors(color, dark)
        expect(colors.primary).toBe(color)
        expect(contrastRatio(colors['on-primary'], colors['filled-primary'])).toBeGreaterThanOrEqual(4.5)
        expect(contrastRatio(colors['on-primary'], colors['filled-primary-glow'])).toBeGreaterThanOrEqual(4.5)
      }
    },
  )
})
