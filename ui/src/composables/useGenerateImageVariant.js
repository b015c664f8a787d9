// An image that follows the theme shown and the skin.
import { computed } from 'vue'
import { useTheme } from 'vuetify'
import { useLayoutPreferences } from '@/shell/theme/appearance'
import maskLight from '@/assets/images/misc-mask-light.svg'
import maskDark from '@/assets/images/misc-mask-dark.svg'

export function pickImageVariant(themeName, skin, images, allowBordered = false) {
  const [light, dark, lightBordered, darkBordered] = images
  const bordered = skin === 'bordered' && allowBordered
  if (themeName === 'dark') return bordered ? darkBordered : dark
  return bordered ? lightBordered : light
}

export function useGenerateImageVariant(light, dark, lightBordered, darkBordered, allowBordered = false) {
  const theme = useTheme()
  const prefs = useLayoutPreferences()
  return computed(() =>
    pickImageVariant(theme.global.name.value, prefs.skin.value, [light, dark, lightBordered, darkBordered], allowBordered),
  )
}

export const miscMaskLight = maskLight
export const miscMaskDark = maskDark
