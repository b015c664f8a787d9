// The screens' code loaded ahead: once the user stands on a screen of the
// menu, the code of every other screen they may open is loaded while the page
// is idle, one screen at a time, so opening one later runs at once instead
// of first fetching and reading its modules (a report screen's are a dozen,
// a few hundred milliseconds on a busy machine, before its request goes out).
import { loadRouteLocation } from 'vue-router'

// A screen of the menu: framed by the default layout.
const framed = route => route.matched.length > 1 && route.meta?.layout !== 'blank'

const whenPageIdle = step =>
  typeof requestIdleCallback === 'function' ? requestIdleCallback(step) : setTimeout(step, 50)

// The names of the routes in the order the route table declares them, the
// menu's order.
function declaredNames(routes) {
  return routes.flatMap(route => [route.name, ...declaredNames(route.children ?? [])]).filter(Boolean)
}

// `mayOpen(route)` tells whether the signed-in user may open a screen, asked
// again at each step, so the screens a later sign-in opens are loaded too.
// Nothing is loaded while a navigation runs: the screen being opened loads
// its own code first.
export function warmScreens(router, { mayOpen, idle = whenPageIdle }) {
  const loaded = new Set()
  let shown = false
  let navigating = false
  // A step waits for the page to be idle, or loads a screen.
  let busy = false

  // Screens with a path of their own; one taking a parameter shares its
  // modules with one that takes none.
  function nextScreen() {
    for (const name of declaredNames(router.options.routes)) {
      if (loaded.has(name) || !router.hasRoute(name)) continue
      const record = router.getRoutes().find(r => r.name === name)
      if (record.path.includes(':')) continue
      const route = router.resolve({ name })
      if (framed(route) && mayOpen(route)) return route
    }
    return null
  }

  function step() {
    busy = false
    if (navigating) return
    const route = nextScreen()
    if (!route) return
    busy = true
    loaded.add(route.name)
    // A screen that fails to load here is left to its opening, as before.
    loadRouteLocation(route)
      .catch(() => {})
      .finally(() => idle(step))
  }

  router.beforeEach(() => {
    navigating = true
  })
  router.afterEach((to, from, failure) => {
    navigating = false
    shown ||= !failure && framed(to)
    if (!shown || busy) return
    busy = true
    idle(step)
  })
}
