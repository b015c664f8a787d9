// The line just rung up, which the counter's cart and the customer display
// keep in view: the line a change of the cart added, or whose quantity it
// changed. Both screens get the whole cart at each change, so the line is
// found by comparing the cart before with the cart after.
import { watch } from 'vue'

// A line's identity in the cart: its product and unit, or a promotion's bonus.
export const cartLineKey = line =>
  line?.is_promo_item ? `bonus ${line.bonus_key}` : `${line?.id_produk}-${line?.id_satuan}`

// The index in `after` of the line just rung up, or -1 when the change added
// or changed none (a line taken away, a price or a promotion's price). A bonus
// line comes with the line that earned it, so that line is the one rung up;
// of several (a cart restored or loaded whole), the last one.
export function newestLine(before, after) {
  const quantities = new Map((before ?? []).map(line => [cartLineKey(line), Number(line.qty)]))
  let newest = -1
  let newestBonus = -1
  ;(after ?? []).forEach((line, i) => {
    const key = cartLineKey(line)
    if (quantities.has(key) && quantities.get(key) === Number(line.qty)) return
    if (line.is_promo_item) newestBonus = i
    else newest = i
  })
  return newest >= 0 ? newest : newestBonus
}

// Scrolls `box` alone, at once, so that `row` (inside it) is in its visible
// part, by the least distance: the page around it stays where the person has
// it, and there is no animation to wait for or to spare those who turn motion
// off.
export function revealInBox(box, row) {
  const view = box.getBoundingClientRect()
  const top = view.top + box.clientTop
  const bottom = top + box.clientHeight
  const rect = row.getBoundingClientRect()
  if (rect.top < top) box.scrollTop -= top - rect.top
  else if (rect.bottom > bottom) box.scrollTop += Math.min(rect.bottom - bottom, rect.top - top)
}

// Keeps the line just rung up of `lines()` in view in `box()`, whose rows
// `row(box, i)` gives in the order of the lines.
export function useFollowNewest({ lines, box, row }) {
  watch(
    () => (lines() ?? []).map(line => ({ ...line })),
    (after, before) => {
      const i = newestLine(before, after)
      const el = i >= 0 ? box() : null
      const target = el ? row(el, i) : null
      if (target) revealInBox(el, target)
    },
    { flush: 'post' },
  )
}
