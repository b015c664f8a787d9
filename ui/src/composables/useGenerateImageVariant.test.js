import { expect, it } from 'vitest'
import { pickImageVariant } from './useGenerateImageVariant'

const images = ['light', 'dark', 'light-bordered', 'dark-bordered']

it.each([
  ['light', 'default', false, 'light'],
  ['light', 'bordered', false, 'light'],
  ['light', 'bordered', true, 'light-bordered'],
  ['dark', 'default', true, 'dark'],
  ['dark', 'bordered', true, 'dark-bordered'],
  ['dark', 'bordered', false, 'dark'],
])('the %s theme with the %s skin (bordered allowed: %s) shows %s', (theme, skin, allow, shown) => {
  expect(pickImageVariant(theme, skin, images, allow)).toBe(shown)
})
