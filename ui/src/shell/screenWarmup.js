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

// `mayOpen(route)` tells whether the signed-in user may open a screen, asked
// again at each step, so the screens a later sign-in opens are loaded too.
export function warmScreens(router, { mayOpen, idle = whenPageIdle }) {
  const loaded = new Set()
  let warming = false

  // Screens with a path of their own; one taking a parameter shares its
  // modules with one that takes none.
  function nextScreen() {
    for (const record of router.getRoutes()) {
      if (!record.name || record.path.includes(':') || loaded.has(record.name)) continue
      const route = router.resolve({ name: record.name })
      if (framed(route) && mayOpen(route)) return route
    }
    return null
  }

  function step() {
    const route = nextScreen()
    if (!route) {
      warming = false
      return
    }
    loaded.add(route.name)
    // A screen that fails to load here is left to its opening, as before.
    loadRouteLocation(route)
      .catch(() => {})
      .finally(() => idle(step))
  }

  router.afterEach((to, from, failure) => {
    if (failure || warming || !framed(to)) return
    warming = true
    idle(step)
  })
}
