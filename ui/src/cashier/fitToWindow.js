// Keeping the bottom of a card (the cart's total and pay button) inside the
// window: the card's scrolling part gets the height that is left.
import { onBeforeUnmount, onMounted } from 'vue'

// The scrolling part's height in pixels: what the window leaves below the
// part's top once the rest of the card under it and a margin are kept clear;
// never below `least`, so a very low window scrolls the page instead.
export function fittedHeight({ windowHeight, partTop, belowPart, margin, least }) {
  return Math.max(least, Math.floor(windowHeight - partTop - belowPart - margin))
}

// Sets the max height of `part()` (an element inside `card()`) so that the
// card ends inside the window, while `active()` holds; measured again when
// the window or anything above the part changes size.
export function useFitToWindow({ part, card, active, margin = 24, least = 160 }) {
  let observer = null
  let frame = 0

  function fit() {
    frame = 0
    const el = part()
    const box = card()
    if (!el || !box) return
    if (!active()) {
      el.style.maxBlockSize = ''
      return
    }
    const partRect = el.getBoundingClientRect()
    const boxRect = box.getBoundingClientRect()
    const height = fittedHeight({
      windowHeight: window.innerHeight,
      partTop: partRect.top + window.scrollY,
      belowPart: boxRect.bottom - partRect.bottom,
      margin,
      least,
    })
    el.style.maxBlockSize = `${height}px`
  }
  const later = () => {
    if (!frame) frame = requestAnimationFrame(fit)
  }

  onMounted(() => {
    window.addEventListener('resize', later)
    // Anything that moves the part (a promotion strip that arrives, an edit
    // bar) changes the size of the page's content.
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(later)
      observer.observe(document.body)
      const box = card()
      if (box) observer.observe(box)
    }
    fit()
  })
  onBeforeUnmount(() => {
    window.removeEventListener('resize', later)
    observer?.disconnect()
    if (frame) cancelAnimationFrame(frame)
  })
  return { fit }
}
