import { describe, expect, it } from 'vitest'
import { createLayoutPreferences, readStoredPreferences, resolveTheme } from './preferences'
import { memoryStorage } from '@/testing/memoryStorage'

const DEFAULTS = {
  theme: 'system',
  skin: 'default',
  appRouteTransition: 'app-transition-fade',
  isVerticalNavSemiDark: false,
  isVerticalNavCollapsed: false,
  appContentWidth: 'boxed',
  isNavbarBlurEnabled: true,
  isAppRtl: false,
  lightThemePrimaryColor: '#7367F0',
  darkThemePrimaryColor: '#7367F0',
}

describe('readStoredPreferences', () => {
  it('uses the configuration when nothing is stored', () => {
    expect(readStoredPreferences(memoryStorage())).toEqual(DEFAULTS)
  })

  it('reads every stored preference under the application title', () => {
    const storage = memoryStorage({
      'ORVEN POS-theme': 'dark',
      'ORVEN POS-skin': 'bordered',
      'ORVEN POS-transition': 'none',
      'ORVEN POS-isVerticalNavSemiDark': 'true',
      'ORVEN POS-isVerticalNavCollapsed': 'true',
      'ORVEN POS-contentWidth': 'fluid',
      'ORVEN POS-navbarBlur': 'false',
      'ORVEN POS-isRtl': 'true',
      'ORVEN POS-lightThemePrimaryColor': '#112233',
      'ORVEN POS-darkThemePrimaryColor': '#445566',
    })
    expect(readStoredPreferences(storage)).toEqual({
      theme: 'dark',
      skin: 'bordered',
      appRouteTransition: 'none',
      isVerticalNavSemiDark: true,
      isVerticalNavCollapsed: true,
      appContentWidth: 'fluid',
      isNavbarBlurEnabled: false,
      isAppRtl: true,
      lightThemePrimaryColor: '#112233',
      darkThemePrimaryColor: '#445566',
    })
  })

  it('ignores stored values outside their value sets', () => {
    const storage = memoryStorage({
      'ORVEN POS-theme': 'sepia',
      'ORVEN POS-skin': 'semi-dark',
      'ORVEN POS-transition': 'zoom',
      'ORVEN POS-contentWidth': 'wide',
      'ORVEN POS-isRtl': 'yes',
      'ORVEN POS-navbarBlur': '1',
      'ORVEN POS-lightThemePrimaryColor': 'purple',
    })
    expect(readStoredPreferences(storage)).toEqual(DEFAULTS)
  })
})

describe('resolveTheme', () => {
  it.each([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ])('%s with a dark system %s shows %s', (theme, prefersDark, shown) => {
    expect(resolveTheme(theme, prefersDark)).toBe(shown)
  })
})

describe('createLayoutPreferences', () => {
  const win = dark => ({ innerWidth: 1400, matchMedia: () => ({ matches: dark }) })

  it('stores a changed preference at once and keeps "system" while the system turns dark', () => {
    const storage = memoryStorage()
    const prefs = createLayoutPreferences({ storage, win: win(false) })
    expect(prefs.resolvedTheme.value).toBe('light')
    prefs.setPrefersDark(true)
    expect(prefs.resolvedTheme.value).toBe('dark')
    expect(storage.getItem('ORVEN POS-theme')).toBeNull()
    prefs.theme.value = 'light'
    prefs.isVerticalNavCollapsed.value = true
    prefs.appContentWidth.value = 'fluid'
    expect(storage.getItem('ORVEN POS-theme')).toBe('light')
    expect(storage.getItem('ORVEN POS-isVerticalNavCollapsed')).toBe('true')
    expect(storage.getItem('ORVEN POS-contentWidth')).toBe('fluid')
    expect(prefs.resolvedTheme.value).toBe('light')
  })

  it('keeps the layout kind and bar types for the page only', () => {
    const storage = memoryStorage()
    const prefs = createLayoutPreferences({ storage, win: win(false) })
    prefs.appContentLayoutNav.value = 'horizontal'
    prefs.navbarType.value = 'hidden'
    prefs.footerType.value = 'sticky'
    expect(storage.keys()).toEqual([])
  })

  it('stores a primary colour under the theme it was chosen for', () => {
    const storage = memoryStorage()
    const prefs = createLayoutPreferences({ storage, win: win(false) })
    prefs.setPrimaryColor('dark', '#FF0000')
    expect(storage.getItem('ORVEN POS-darkThemePrimaryColor')).toBe('#FF0000')
    expect(storage.getItem('ORVEN POS-lightThemePrimaryColor')).toBeNull()
    expect(prefs.state.lightThemePrimaryColor).toBe('#7367F0')
  })

  it('goes vertical below the breakpoint and back to the last wide choice', async () => {
    const prefs = createLayoutPreferences({ storage: memoryStorage(), win: win(false) })
    prefs.switchToVerticalNavOnLtOverlayNavBreakpoint()
    prefs.appContentLayoutNav.value = 'horizontal'
    await Promise.resolve()
    prefs.setWindowWidth(1279)
    expect(prefs.isLessThanOverlayNavBreakpoint.value).toBe(true)
    await Promise.resolve()
    expect(prefs.appContentLayoutNav.value).toBe('vertical')
    prefs.setWindowWidth(1280)
    await Promise.resolve()
    expect(prefs.appContentLayoutNav.value).toBe('horizontal')
  })

  it('survives a storage that refuses writes', () => {
    const storage = { getItem: () => null, setItem: () => { throw new Error('full') } }
    const prefs = createLayoutPreferences({ storage, win: win(false) })
    prefs.theme.value = 'dark'
    expect(prefs.resolvedTheme.value).toBe('dark')
  })
})
