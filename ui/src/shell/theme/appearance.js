// The page's appearance: the component set with themes, defaults and icons,
// the layout preferences of this window and the theme operations of the root.
import { watch } from 'vue'
import { createVuetify, useTheme } from 'vuetify'
import { VBtn } from 'vuetify/components/VBtn'
import { en, id } from 'vuetify/locale'
import { IconifyIcon, iconAliases } from './icons'
import { buildThemes } from './themes'
import { componentAliases, componentDefaults } from './defaults'
import { createLayoutPreferences, prefKey } from './preferences'

let preferences = null

export function useLayoutPreferences() {
  if (!preferences) {
    preferences = createLayoutPreferences({ storage: window.localStorage, win: window })
    const p = preferences
    p.syncInitialLoaderTheme = () => syncInitialLoaderTheme(p)
    p.syncVuetifyThemeWithTheme = () => syncVuetifyThemeWithTheme(p)
    p.handleSkinChanges = () => handleSkinChanges(p)
  }
  return preferences
}

export function createAppVuetify() {
  const prefs = useLayoutPreferences()
  return createVuetify({
    aliases: Object.fromEntries(Object.keys(componentAliases).map(name => [name, VBtn])),
    defaults: componentDefaults,
    // The components' own texts (empty lists, pickers, paging) speak the shop's language.
    locale: { locale: 'id', fallback: 'en', messages: { id, en } },
    icons: {
      defaultSet: 'iconify',
      aliases: iconAliases,
      sets: { iconify: { component: IconifyIcon } },
    },
    theme: {
      defaultTheme: prefs.resolvedTheme.value,
      themes: buildThemes({
        lightPrimary: prefs.state.lightThemePrimaryColor,
        darkPrimary: prefs.state.darkThemePrimaryColor,
      }),
    },
  })
}

// The layout support: text direction and "--vh", kept up to date.
export const layoutPlugin = {
  install() {
    const prefs = useLayoutPreferences()
    const doc = document.documentElement
    watch(
      prefs.isAppRtl,
      rtl => doc.setAttribute('dir', rtl ? 'rtl' : 'ltr'),
      { immediate: true },
    )
    const setVh = () => {
      doc.style.setProperty('--vh', `${window.innerHeight * 0.01}px`)
      prefs.setWindowWidth(window.innerWidth)
    }
    setVh()
    window.addEventListener('resize', setVh)
    window
      .matchMedia?.('(prefers-color-scheme: dark)')
      .addEventListener?.('change', e => prefs.setPrefersDark(e.matches))
  },
}

// The loading screen of the next start shows the colours of this theme.
function syncInitialLoaderTheme(prefs) {
  const vuetifyTheme = useTheme()
  watch(
    [prefs.resolvedTheme, () => prefs.state.lightThemePrimaryColor, () => prefs.state.darkThemePrimaryColor],
    ([name]) => {
      const colors = vuetifyTheme.themes.value[name]?.colors
      if (!colors) return
      try {
        localStorage.setItem(prefKey('initial-loader-bg'), colors.surface)
        localStorage.setItem(prefKey('initial-loader-color'), colors.primary)
      } catch {
        // Only the next loading screen loses its colours.
      }
    },
    { immediate: true, flush: 'post' },
  )
}

// The theme shown follows the preference and, for "system", the system.
function syncVuetifyThemeWithTheme(prefs) {
  const vuetifyTheme = useTheme()
  watch(
    prefs.resolvedTheme,
    name => {
      vuetifyTheme.change(name)
    },
    { immediate: true },
  )
}

function handleSkinChanges(prefs) {
  const vuetifyTheme = useTheme()
  for (const theme of Object.values(vuetifyTheme.themes.value)) {
    theme.colors['skin-default-background'] = theme.colors.background
    theme.colors['skin-default-surface'] = theme.colors.surface
  }
  watch(
    prefs.skin,
    skin => {
      for (const theme of Object.values(vuetifyTheme.themes.value)) {
        theme.colors.background = theme.colors[`skin-${skin}-background`]
        theme.colors.surface = theme.colors[`skin-${skin}-surface`]
      }
    },
    { immediate: true },
  )
}

// The layouts put "skin--<skin>" on the body and swap it when the skin changes.
export function useSkinBodyClass() {
  const prefs = useLayoutPreferences()
  watch(
    prefs.skin,
    (skin, old) => {
      if (old) document.body.classList.remove(`skin--${old}`)
      document.body.classList.add(`skin--${skin}`)
    },
    { immediate: true },
  )
}
