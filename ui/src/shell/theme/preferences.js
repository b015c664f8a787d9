// Appearance and layout preferences: read once at start from the browser
// storage, applied at once when changed, and stored where they are kept.
import { computed, reactive, watch } from 'vue'
import { APP_TITLE, themeConfig } from './themeConfig'

export const prefKey = suffix => `${APP_TITLE}-${suffix}`

export const THEMES = Object.freeze(['system', 'light', 'dark'])
export const SKINS = Object.freeze(['default', 'bordered'])
export const TRANSITIONS = Object.freeze(['app-transition-fade', 'none'])
export const CONTENT_WIDTHS = Object.freeze(['fluid', 'boxed'])
export const DEFAULT_PRIMARY = '#7367F0'

function read(storage, suffix) {
  try {
    return storage?.getItem(prefKey(suffix)) ?? null
  } catch {
    return null
  }
}

function readChoice(storage, suffix, allowed, fallback) {
  const v = read(storage, suffix)
  return allowed.includes(v) ? v : fallback
}

function readBoolean(storage, suffix, fallback) {
  const v = read(storage, suffix)
  if (v === null) return fallback
  try {
    const parsed = JSON.parse(v)
    return typeof parsed === 'boolean' ? parsed : fallback
  } catch {
    return fallback
  }
}

function readColor(storage, suffix) {
  const v = read(storage, suffix)
  return typeof v === 'string' && /^#[0-9a-f]{6}$/i.test(v) ? v : DEFAULT_PRIMARY
}

// The stored preferences with the configuration's values where none (or an
// unknown value) is stored.
export function readStoredPreferences(storage) {
  return {
    theme: readChoice(storage, 'theme', THEMES, themeConfig.app.theme),
    skin: readChoice(storage, 'skin', SKINS, themeConfig.app.skin),
    appRouteTransition: readChoice(storage, 'transition', TRANSITIONS, themeConfig.app.routeTransition),
    isVerticalNavSemiDark: readBoolean(storage, 'isVerticalNavSemiDark', themeConfig.verticalNav.isVerticalNavSemiDark),
    isVerticalNavCollapsed: readBoolean(storage, 'isVerticalNavCollapsed', themeConfig.verticalNav.isVerticalNavCollapsed),
    appContentWidth: readChoice(storage, 'contentWidth', CONTENT_WIDTHS, themeConfig.app.contentWidth),
    isNavbarBlurEnabled: readBoolean(storage, 'navbarBlur', themeConfig.navbar.navbarBlur),
    isAppRtl: readBoolean(storage, 'isRtl', themeConfig.app.isRtl),
    lightThemePrimaryColor: readColor(storage, 'lightThemePrimaryColor'),
    darkThemePrimaryColor: readColor(storage, 'darkThemePrimaryColor'),
  }
}

// "system" follows the operating system's preference.
export function resolveTheme(theme, prefersDark) {
  if (theme === 'light' || theme === 'dark') return theme
  return prefersDark ? 'dark' : 'light'
}

// The stored key of each preference that is kept; the others live for the page only.
const STORED = Object.freeze({
  theme: 'theme',
  skin: 'skin',
  appRouteTransition: 'transition',
  isVerticalNavSemiDark: 'isVerticalNavSemiDark',
  isVerticalNavCollapsed: 'isVerticalNavCollapsed',
  appContentWidth: 'contentWidth',
  isNavbarBlurEnabled: 'navbarBlur',
  isAppRtl: 'isRtl',
})

export function createLayoutPreferences({ storage, win }) {
  const state = reactive({
    ...readStoredPreferences(storage),
    appContentLayoutNav: themeConfig.app.contentLayoutNav,
    navbarType: themeConfig.navbar.type,
    footerType: themeConfig.footer.type,
    horizontalNavType: themeConfig.horizontalNav.type,
    // The collapse a wide screen holds while it is open (see holdNavCollapsed):
    // null when no screen holds one. It lives for the page only.
    navHeldCollapsed: null,
    windowWidth: win?.innerWidth ?? 1400,
    prefersDark: Boolean(win?.matchMedia?.('(prefers-color-scheme: dark)').matches),
  })

  function write(suffix, value) {
    try {
      storage?.setItem(prefKey(suffix), String(value))
    } catch {
      // A full or refused storage only loses the preference for the next start.
    }
  }

  const prefs = {}
  for (const name of [
    'theme',
    'skin',
    'appRouteTransition',
    'isVerticalNavSemiDark',
    'appContentWidth',
    'isNavbarBlurEnabled',
    'isAppRtl',
    'appContentLayoutNav',
    'navbarType',
    'footerType',
    'horizontalNavType',
  ]) {
    prefs[name] = computed({
      get: () => state[name],
      set: value => {
        state[name] = value
        if (STORED[name]) write(STORED[name], value)
      },
    })
  }

  // The menu's collapse as shown: a screen's hold over the owner's choice.
  // Only the owner's choice is stored; a toggle while a screen holds the
  // collapse lasts as long as the screen, as the hold itself does.
  prefs.isVerticalNavCollapsed = computed({
    get: () => state.navHeldCollapsed ?? state.isVerticalNavCollapsed,
    set: value => {
      if (state.navHeldCollapsed !== null) state.navHeldCollapsed = value
      else {
        state.isVerticalNavCollapsed = value
        write(STORED.isVerticalNavCollapsed, value)
      }
    },
  })

  // A wide screen collapses the menu while it is open, and leaving it shows
  // the owner's choice again; neither is ever stored as the choice.
  function holdNavCollapsed() {
    if (state.navHeldCollapsed === null) state.navHeldCollapsed = true
  }

  function releaseNav() {
    state.navHeldCollapsed = null
  }

  prefs.isLessThanOverlayNavBreakpoint = computed(() => state.windowWidth < themeConfig.app.overlayNavFromBreakpoint)
  // The theme shown: the preference, with "system" resolved.
  prefs.resolvedTheme = computed(() => resolveTheme(state.theme, state.prefersDark))

  // The primary colour of a theme, stored by the theme's name.
  function setPrimaryColor(themeName, color) {
    const field = themeName === 'dark' ? 'darkThemePrimaryColor' : 'lightThemePrimaryColor'
    state[field] = color
    write(`${themeName === 'dark' ? 'dark' : 'light'}ThemePrimaryColor`, color)
  }

  function setWindowWidth(width) {
    state.windowWidth = width
  }

  function setPrefersDark(dark) {
    state.prefersDark = Boolean(dark)
  }

  // Below the overlay breakpoint the layout is vertical; the last choice made
  // while the window was wide comes back when it is wide again.
  function switchToVerticalNavOnLtOverlayNavBreakpoint() {
    let chosen = state.appContentLayoutNav
    watch(
      () => state.appContentLayoutNav,
      v => {
        if (!prefs.isLessThanOverlayNavBreakpoint.value) chosen = v
      },
    )
    watch(
      prefs.isLessThanOverlayNavBreakpoint,
      narrow => {
        state.appContentLayoutNav = narrow ? 'vertical' : chosen
      },
      { immediate: true },
    )
  }

  return { state, ...prefs, holdNavCollapsed, releaseNav, setPrimaryColor, setWindowWidth, setPrefersDark, switchToVerticalNavOnLtOverlayNavBreakpoint, write }
}
