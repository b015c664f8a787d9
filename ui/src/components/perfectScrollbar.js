// The scrolling areas of the frame (side navigation, menus, menu search)
// scroll with thin bars in the theme's colour instead of the browser's own.
import PerfectScrollbar from 'perfect-scrollbar'
import 'perfect-scrollbar/css/perfect-scrollbar.css'
import './perfectScrollbar.css'

const attached = new WeakMap()

const isRail = el => el.classList.contains('ps__rail-x') || el.classList.contains('ps__rail-y')

// Content that grows or shrinks (a group opening, new search results) moves
// no scroll event, so the bars follow the sizes of the area and its children.
function followSizes(el, ps) {
  const update = () => ps.update()
  const resize = typeof ResizeObserver === 'function' ? new ResizeObserver(update) : null
  const observeAll = () => {
    if (!resize) return
    resize.disconnect()
    resize.observe(el)
    for (const child of el.children) if (!isRail(child)) resize.observe(child)
  }
  const mutations =
    typeof MutationObserver === 'function'
      ? new MutationObserver(() => {
          observeAll()
          update()
        })
      : null
  mutations?.observe(el, { childList: true })
  observeAll()
  return () => {
    resize?.disconnect()
    mutations?.disconnect()
  }
}

// v-perfect-scrollbar="{ ...options }": wheel scrolling stays inside the area
// unless the options say otherwise.
export const vPerfectScrollbar = {
  mounted(el, binding) {
    const ps = new PerfectScrollbar(el, { wheelPropagation: false, ...binding.value })
    attached.set(el, { ps, stop: followSizes(el, ps) })
  },
  updated(el) {
    attached.get(el)?.ps.update()
  },
  unmounted(el) {
    const entry = attached.get(el)
    if (!entry) return
    entry.stop()
    entry.ps.destroy()
    attached.delete(el)
  },
}
