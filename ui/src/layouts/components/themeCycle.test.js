import { expect, it } from 'vitest'
import { nextTheme } from './themeCycle'

it('passes from system through light and dark back to system', () => {
  const names = ['system', 'light', 'dark']
  const seen = []
  let theme = 'system'
  for (let i = 0; i < 3; i++) {
    theme = nextTheme(names, theme)
    seen.push(theme)
  }
  expect(seen).toEqual(['light', 'dark', 'system'])
})
