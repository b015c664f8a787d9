// A row of a list that opens on a click opens from the keyboard too: it
// stands in the Tab order, and Enter or Space on the row itself (not on a
// button inside it, which keeps its own keys) does what a click on it does.
import './clickableRow.css'

// Whether the key event asks the row to act as if clicked.
export const actsAsClick = event =>
  event.target === event.currentTarget && (event.key === 'Enter' || event.key === ' ') && !event.repeat

const HANDLER = Symbol('clickableRow')

export const vClickableRow = {
  mounted(el) {
    el.tabIndex = 0
    // Marked by an attribute: the element's classes are Vue's to set.
    el.setAttribute('data-clickable-row', '')
    el[HANDLER] = event => {
      if (!actsAsClick(event)) return
      event.preventDefault()
      el.click()
    }
    el.addEventListener('keydown', el[HANDLER])
  },
  beforeUnmount(el) {
    el.removeEventListener('keydown', el[HANDLER])
  },
}
