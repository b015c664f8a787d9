// The measures of the screen sweeps, as functions that run inside the page:
// the browser tests hand them to Chromium, the window tests to the WebKitGTK
// evaluator, so both measure alike. Each one stands alone (no names from
// outside its own body) for that reason.

// The controls whose text the contrast sweep reads: buttons, chips, tabs and
// the active menu item.
export const CLICKABLE = '.v-btn, .v-chip, .v-tab, .layout-vertical-nav .nav-link > a.router-link-exact-active'

// The small texts it reads besides: the texts of medium emphasis (a card's
// caption, a screen's subtitle, a card's notice) and the counter's total,
// written in its colour over its own tint.
export const LABEL = '.text-medium-emphasis, [data-test="total-card"] :is(.text-h6, [data-test="cart-total"])'

// The contrast of each element matching `selector` with a text that shows
// uncovered in the window, from `shot` (a picture of the window as a data
// address): its ground is the colour most of its pixels have, its ink the
// pixel that differs most from that ground. Answers [{ text, disabled, contrast }].
export async function contrastsOnShot([shot, selector]) {
  const image = new Image()
  image.src = shot
  await image.decode()
  const canvas =
    typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(image.width, image.height) : Object.assign(document.createElement('canvas'), { width: image.width, height: image.height })
  const context = canvas.getContext('2d', { willReadFrequently: true })
  context.drawImage(image, 0, 0)
  const luminance = (r, g, b) => {
    const lin = c => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
  }
  const ratio = (x, y) => (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05)
  return [...document.querySelectorAll(selector)]
    .filter(el => el.textContent.trim() && !el.closest('[aria-hidden="true"], .v-navigation-drawer--temporary:not(.v-navigation-drawer--active)'))
    .map(el => ({ el, r: el.getBoundingClientRect() }))
    .filter(({ r }) => r.width > 4 && r.height > 4 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight)
    .filter(({ el, r }) => el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)))
    .map(({ el, r }) => {
      const { data } = context.getImageData(Math.round(r.left) + 1, Math.round(r.top) + 1, Math.round(r.width) - 2, Math.round(r.height) - 2)
      const counts = new Map()
      for (let i = 0; i < data.length; i += 4) {
        const key = ((data[i] >> 3) << 10) | ((data[i + 1] >> 3) << 5) | (data[i + 2] >> 3)
        const c = counts.get(key) ?? { n: 0, r: 0, g: 0, b: 0 }
        c.n++, (c.r += data[i]), (c.g += data[i + 1]), (c.b += data[i + 2])
        counts.set(key, c)
      }
      const most = [...counts.values()].sort((a, b) => b.n - a.n)[0]
      const ground = luminance(most.r / most.n, most.g / most.n, most.b / most.n)
      let contrast = 1
      for (let i = 0; i < data.length; i += 4) contrast = Math.max(contrast, ratio(ground, luminance(data[i], data[i + 1], data[i + 2])))
      return {
        text: (el.closest('.nav-link') ? 'menu: ' : '') + el.textContent.replace(/\s+/g, ' ').trim(),
        disabled: Boolean(el.closest('.v-btn--disabled, .v-chip--disabled, [disabled]')),
        contrast,
      }
    })
}

// A money figure ("Rp …") and a code (an invoice, product or purchase number).
export const MONEY = /^[+-]?Rp\s?-?[\d.]+$/
export const CODE = /^[A-Z]{2,}[-/][A-Z0-9/-]*\d$/

// The money figures and codes drawn inside the elements matching `roots`:
// the innermost elements whose whole text is one of them, each with whether
// it stands on one line. Answers [{ text, oneLine }].
export function figuresAndCodesIn([roots, money, code]) {
  const whole = el => {
    const t = el.textContent.trim()
    return new RegExp(money).test(t) || new RegExp(code).test(t)
  }
  return [...document.querySelectorAll(roots)]
    .flatMap(root => [...root.querySelectorAll('*')])
    .filter(el => whole(el) && el.getClientRects().length > 0 && ![...el.children].some(whole))
    .filter(el => !el.closest('svg, input, textarea, .v-field'))
    .map(el => {
      const range = document.createRange()
      range.selectNodeContents(el)
      const rects = [...range.getClientRects()].filter(r => r.width > 0)
      return { text: el.textContent.trim(), oneLine: Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom)) }
    })
}

// Whether the surfaces of the open dialogs are solid: answers the background
// of each dialog card that lets anything through.
export function seeThroughDialogs() {
  return [...document.querySelectorAll('.v-overlay--active .v-overlay__content > .v-card')]
    .map(el => getComputedStyle(el).backgroundColor)
    .filter(bg => {
      const parts = bg.match(/[\d.]+/g).map(Number)
      return parts.length === 4 && parts[3] < 1
    })
}

// The texts of the rows matching `rows` (a list's rows, or any other boxes
// of text), each with the title of its column where the list has a head:
// whether it is cut (drawn past a box that clips it), whether the cut ends in
// an ellipsis and has its whole text on hover (a title), how many lines it
// shows, and the words it breaks inside (a word wider than its line aside).
// Answers [{ column, text, cut, ellipsis, titled, lines, brokenWords }].
export function rowTexts([rows]) {
  const words = /[\p{L}\p{N}]/u
  const clipping = el => {
    const s = getComputedStyle(el)
    return s.overflowX !== 'visible' || s.overflowY !== 'visible'
  }
  const headOf = row => {
    if (row.matches('tr')) return [...(row.closest('table')?.querySelectorAll('thead tr:first-child th') ?? [])]
    return [...(row.closest('.v-card')?.querySelector('.list-table__head')?.children ?? [])]
  }
  const found = []
  for (const row of document.querySelectorAll(rows)) {
    if (row.getClientRects().length === 0 || row.closest('[aria-hidden="true"]')) continue
    const box = row.getBoundingClientRect()
    if (box.bottom <= 0 || box.top >= innerHeight) continue
    const head = headOf(row)
    const cells = row.matches('tr') || head.length ? [...row.children] : [row]
    cells.forEach((cell, index) => {
      const heading = head[index]?.textContent.replace(/\s+/g, ' ').trim()
      const leaves = [cell, ...cell.querySelectorAll('*')].filter(
        el =>
          el.getClientRects().length > 0 &&
          !el.closest('svg, input, textarea, .v-field, .v-btn') &&
          [...el.childNodes].some(n => n.nodeType === 3 && n.textContent.trim()),
      )
      for (const leaf of leaves) {
        const text = leaf.textContent.replace(/\s+/g, ' ').trim()
        const range = document.createRange()
        range.selectNodeContents(leaf)
        const drawn = range.getBoundingClientRect()
        let clip = null
        let cut = false
        for (let el = leaf; el && el !== row.parentElement; el = el.parentElement) {
          if (!clipping(el)) continue
          const r = el.getBoundingClientRect()
          if (drawn.right > r.right + 1 || drawn.left < r.left - 1 || drawn.bottom > r.bottom + 1 || el.scrollWidth > el.clientWidth + 1) {
            cut = true
            clip = clip ?? r
          }
        }
        let ellipsis = false
        let titled = false
        for (let el = leaf; el && el !== row.parentElement; el = el.parentElement) {
          const s = getComputedStyle(el)
          if (s.textOverflow === 'ellipsis' || (s.webkitLineClamp && s.webkitLineClamp !== 'none')) ellipsis = true
          if (el.getAttribute('title')?.replace(/\s+/g, ' ').trim() === text) titled = true
        }
        const shown = [...range.getClientRects()].filter(r => r.width > 0 && (!clip || r.top < clip.bottom - 1))
        const lines = new Set(shown.map(r => Math.round(r.top))).size
        // Each line's start: a break between two letters or digits is a break
        // inside a word, fair only for a word wider than the whole line.
        const brokenWords = []
        const width = leaf.getBoundingClientRect().width
        for (const node of [...leaf.childNodes].filter(n => n.nodeType === 3)) {
          const t = node.textContent
          let top = null
          for (let i = 0; i < t.length; i++) {
            const ch = document.createRange()
            ch.setStart(node, i)
            ch.setEnd(node, i + 1)
            const r = [...ch.getClientRects()].find(x => x.width > 0)
            if (!r) continue
            if (top !== null && r.top > top + r.height / 2 && i > 0 && words.test(t[i - 1]) && words.test(t[i])) {
              let a = i
              let b = i
              while (a > 0 && !/\s/.test(t[a - 1])) a--
              while (b < t.length && !/\s/.test(t[b])) b++
              const word = document.createRange()
              word.setStart(node, a)
              word.setEnd(node, b)
              const wordWidth = [...word.getClientRects()].reduce((sum, x) => sum + x.width, 0)
              if (wordWidth <= width) brokenWords.push(t.slice(a, b))
            }
            top = r.top
          }
        }
        // A list without a head names its texts by their test names.
        const column = heading ?? leaf.closest('[data-test]')?.dataset.test ?? ''
        found.push({ column, text, cut, ellipsis, titled, lines, brokenWords })
      }
    })
  }
  return found
}
