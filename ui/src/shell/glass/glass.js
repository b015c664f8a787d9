// The translucent glass look: its page-wide mode, the weak-device test and
// the light variant on the cashier (selling and editing a sale) and the
// customer display.
import { ref } from 'vue'

export const GLASS_KEY = 'glass_effect'
export const GLASS_MODES = Object.freeze(['auto', 'on', 'off'])
export const GLASS_LITE_ROUTES = Object.freeze(['penjualan-kasir', 'penjualan-edit-id', 'customer-display'])

// A device with at most two processors or two gigabytes counts as weak;
// what it does not report counts as four.
export function isWeakDevice(nav) {
  const cores = Number(nav?.hardwareConcurrency) || 4
  const memory = Number(nav?.deviceMemory) || 4
  return cores <= 2 || memory <= 2
}

export function glassActiveFor(mode, weak) {
  return mode === 'on' || (mode === 'auto' && !weak)
}

export function createGlass({ storage, nav, root }) {
  let stored = null
  try {
    stored = storage?.getItem(GLASS_KEY) ?? null
  } catch {
    stored = null
  }
  const glassMode = ref(stored ?? 'auto')

  const isGlassActive = () => glassActiveFor(glassMode.value, isWeakDevice(nav))

  function apply() {
    root?.classList.toggle('app-glass', isGlassActive())
  }

  function setGlassMode(mode) {
    glassMode.value = mode
    try {
      storage?.setItem(GLASS_KEY, mode)
    } catch {
      // The mode still holds for this page.
    }
    apply()
  }

  function installGlassRouterHook(router) {
    router.afterEach(to => {
      root?.classList.toggle('glass-lite', GLASS_LITE_ROUTES.includes(to.name))
    })
  }

  return { glassMode, isGlassActive, setGlassMode, apply, installGlassRouterHook }
}

let glass = null

export function useGlass() {
  if (!glass) {
    glass = createGlass({ storage: window.localStorage, nav: window.navigator, root: document.documentElement })
  }
  return glass
}
