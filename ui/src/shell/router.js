// The router: "/" redirects by level, the customer display stands alone, and
// every other route is wrapped in the layout it names.
import { NavigationFailureType, createRouter, createWebHistory, isNavigationFailure } from 'vue-router'
import { endScreenKeys, holdScreenKeys } from './focus'
import { customerDisplayRoute, screenRoutes } from './routes'
import { homeLocation } from './guard'
import { cancelPathDialogs } from './pathDialog'

const layouts = {
  default: () => import('@/layouts/DefaultLayout.vue'),
  blank: () => import('@/layouts/BlankLayout.vue'),
}

// A parent record with the path and meta, showing the layout; the screen is
// its one child with an empty path, so navigation by name reaches the child.
export function wrapInLayout(route, layoutSet = layouts) {
  const meta = route.meta ?? {}
  const child = { path: '', name: route.name, meta, component: route.component }
  if (route.props !== undefined) child.props = route.props
  return {
    path: route.path,
    meta,
    component: meta.layout === 'blank' ? layoutSet.blank : layoutSet.default,
    children: [child],
  }
}

// `stub`, for tests, stands in for every screen and layout.
export function buildRoutes(readUser, stub = null) {
  const layoutSet = stub ? { default: stub, blank: stub } : layouts
  const screen = route => (stub ? { ...route, component: stub } : route)
  return [
    { path: '/', redirect: to => homeLocation(readUser(), to) },
    screen(customerDisplayRoute),
    ...screenRoutes.map(route => wrapInLayout(screen(route), layoutSet)),
  ]
}

export function createAppRouter({ history = createWebHistory('/'), readUser, guard, stub = null }) {
  const router = createRouter({ history, routes: buildRoutes(readUser, stub) })
  router.beforeEach(guard)
  // Once the guard lets it open, a screen's first request goes out while its code loads.
  router.beforeEach(to => {
    to.meta.ahead?.()
  })
  // Keys typed while another screen opens are held for its field (see focus).
  router.beforeEach((to, from) => {
    if (to.path !== from.path) holdScreenKeys()
  })
  router.afterEach((to, from, failure) => {
    // A navigation cancelled by a newer one leaves the hold to that one.
    if (failure && !isNavigationFailure(failure, NavigationFailureType.cancelled)) endScreenKeys()
  })
  // A file dialog belongs to the screen that opened it: leaving the screen
  // cancels it, so a path chosen later never reaches another screen's export.
  router.afterEach((to, from, failure) => {
    if (!failure && to.path !== from.path) cancelPathDialogs()
  })
  return router
}
