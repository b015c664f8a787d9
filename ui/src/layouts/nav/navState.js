// State the side navigation shares with its entries: whether it is mini
// (collapsed, not hovered, on a wide window) and the titles of open groups.
import { computed, inject, provide, ref } from 'vue'
import { useRoute } from 'vue-router'
import { useI18n } from 'vue-i18n'
import { useLayoutPreferences } from '@/shell/theme/appearance'
import { linkRoutes } from './navItems'

const NAV_KEY = Symbol('vertical-nav')

// Shared by every group for the life of the page.
export const openGroups = ref([])

export function provideNavState() {
  const prefs = useLayoutPreferences()
  const isHovered = ref(false)
  const isMini = computed(
    () => prefs.isVerticalNavCollapsed.value && !isHovered.value && !prefs.isLessThanOverlayNavBreakpoint.value,
  )
  const state = { isHovered, isMini }
  provide(NAV_KEY, state)
  return state
}

export const useNavState = () => inject(NAV_KEY, { isHovered: ref(false), isMini: ref(false) })

// Whether the current route opens the link's route (or names it as its
// active menu entry).
export function routeMatchesLink(route, name) {
  return route.matched.some(r => r.name === name || r.meta?.navActiveLink === name)
}

export function useLinkActive(item) {
  const route = useRoute()
  return computed(() => linkRoutes(item).some(name => routeMatchesLink(route, name)))
}

// Menu titles go through the message lookup; a title without a message reads as written.
export function useNavTitle() {
  const { t, te } = useI18n()
  return title => (te(title) ? t(title) : title)
}
