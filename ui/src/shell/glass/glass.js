// The translucent glass look: its page-wide mode, the weak-device test, the
// opaque fallback of a view that draws no blur, and the light variant on the
// cashier (selling and editing a sale) and the customer display.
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

// Whether the view blurs what lies behind a surface: its style engine knows
// the property, and the native window, which tells each page before it starts
// whether it composites layers, does (without compositing WebKit draws no
// backdrop blur at all, and a translucent dialog shows the page's text through
// its own fields). A page in a browser is told nothing and blurs.
export function viewCanBlur({ css, view }) {
  const known = ['backdrop-filter', '-webkit-backdrop-filter'].some(p => {
    try {
      return Boolean(css?.supports?.(p, 'blur(1px)'))
    } catch {
      return false
    }
  })
  return known && view?.compositing !== false
}

// "Otomatis" turns the glass on where it can be drawn as meant; "Aktif" turns
// it on anyway, then on opaque surfaces where the view cannot blur.
export function glassActiveFor(mode, weak, canBlur = true) {
  return mode === 'on' || (mode === 'auto' && !weak && canBlur)
}

export function createGlass({ storage, nav, root, css = null, view = null }) {
  let stored = null
  try {
    stored = storage?.getItem(GLASS_KEY) ?? null
  } catch {
    stored = null
  }
  const glassMode = ref(stored ?? 'auto')
  const canBlur = viewCanBlur({ css, view })

  const isGlassActive = () => glassActiveFor(glassMode.value, isWeakDevice(nav), canBlur)

  function apply() {
    root?.classList.toggle('app-glass', isGlassActive())
    root?.classList.toggle('view-no-blur', !canBlur)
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
    glass = createGlass({
      storage: window.localStorage,
      nav: window.navigator,
      root: document.documentElement,
      css: window.CSS,
      view: window.__ORVEN_VIEW__,
    })
  }
  return glass
}
