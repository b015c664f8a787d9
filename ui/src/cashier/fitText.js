// A figure kept whole on one line inside its box: drawn at its own size when
// it fits, smaller in proportion when it does not (a total in the trillions
// on the customer display's narrow column).
import { onBeforeUnmount, onMounted, watch } from 'vue'

// The font size in px at which a line drawn `textWidth` px wide at
// `fontSize` px fits `boxWidth` px: `fontSize` itself when it fits already.
// Rounded down to a hundredth of a pixel, so that rounding never takes the
// line past its box.
export function fittedFontSize({ fontSize, textWidth, boxWidth }) {
  if (!(textWidth > boxWidth) || !(boxWidth > 0)) return fontSize
  return Math.floor(((fontSize * boxWidth) / textWidth) * 100) / 100
}

const MAX_PASSES = 6

// The width the text of `el` takes on its line, in px.
function textWidth(el) {
  const range = document.createRange()
  range.selectNodeContents(el)
  return range.getBoundingClientRect().width
}

// Back to the size the style sheet gives, then down to what the box holds.
// Glyphs drawn at a smaller size may round to wider whole pixels than the
// proportion says, so the line is measured again at each size found.
function fit(el) {
  el.style.fontSize = ''
  let size = parseFloat(getComputedStyle(el).fontSize)
  for (let pass = 0; pass < MAX_PASSES; pass++) {
    const fitted = fittedFontSize({ fontSize: size, textWidth: textWidth(el), boxWidth: el.clientWidth })
    if (fitted === size) return
    size = fitted
    el.style.fontSize = `${size}px`
  }
}

// Fits every element that `elements()` answers (each one line, white-space
// nowrap) to its own width: after each change of `source()` has been drawn,
// when the window changes size and whenever a font has loaded (the page's
// font may arrive after a figure was first drawn in a stand-in).
export function useFitText(elements, source) {
  const fitAll = () => elements().forEach(fit)

  watch(source, fitAll, { flush: 'post' })
  onMounted(() => {
    window.addEventListener('resize', fitAll)
    document.fonts?.addEventListener('loadingdone', fitAll)
    fitAll()
  })
  onBeforeUnmount(() => {
    window.removeEventListener('resize', fitAll)
    document.fonts?.removeEventListener('loadingdone', fitAll)
  })
}
