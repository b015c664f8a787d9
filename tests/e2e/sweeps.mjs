// The measures of the screen sweeps, as functions that run inside the page:
// the browser tests hand them to Chromium, the window tests to the WebKitGTK
// evaluator, so both measure alike. Each one stands alone (no names from
// outside its own body) for that reason.

// The contrast of every text that shows uncovered in the window, from `shot`
// (a picture of the window as a data address): each element's own text
// nodes, where the element's point under them is its own (nothing covers
// it, no scroller has moved it out of view). Its ground is the colour most
// of the pixels under the text have, its ink the pixel that differs most
// from that ground. Large text (24 px, or 18.66 px bold and up) needs 3:1,
// other text 4.5:1; a disabled control's text is named as such. Answers
// [{ text, disabled, large, contrast }].
export async function textContrastsOnShot([shot]) {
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
  const contrastIn = r => {
    const { data } = context.getImageData(Math.round(r.left), Math.round(r.top), Math.max(1, Math.round(r.width)), Math.max(1, Math.round(r.height)))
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
    return contrast
  }
  const byElement = new Map()
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement
    // A text of marks alone (a dash for none, a dot between figures) is a
    // stroke or two too thin for the picture to show its full ink.
    if (!/[\p{L}\p{N}]/u.test(node.textContent) || !el) continue
    if (el.closest('svg, script, style, noscript, textarea, select, [aria-hidden="true"], .v-navigation-drawer--temporary:not(.v-navigation-drawer--active)')) continue
    const style = getComputedStyle(el)
    if (style.visibility !== 'visible') continue
    const range = document.createRange()
    range.selectNodeContents(node)
    const rects = [...range.getClientRects()].filter(
      r => r.width > 2 && r.height > 4 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
    )
    // The pieces of the text that stand uncovered: its element is what the
    // pointer finds at their middle.
    const uncovered = rects.filter(r => {
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
      return hit && (hit === el || el.contains(hit) || hit.contains(el))
    })
    if (uncovered.length === 0) continue
    let shown = 1
    for (let up = el; up; up = up.parentElement) shown *= Number(getComputedStyle(up).opacity)
    if (shown < 0.05) continue
    const size = parseFloat(style.fontSize)
    const found = byElement.get(el) ?? {
      text: '',
      disabled: Boolean(el.closest('.v-btn--disabled, .v-chip--disabled, .v-list-item--disabled, .v-field--disabled, .v-input--disabled, [disabled], [aria-disabled="true"]')),
      large: size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700),
      contrast: Infinity,
    }
    found.text = `${found.text} ${node.textContent}`.replace(/\s+/g, ' ').trim()
    if (el.closest('.nav-link') && !found.text.startsWith('menu: ')) found.text = `menu: ${found.text}`
    for (const r of uncovered) found.contrast = Math.min(found.contrast, contrastIn(r))
    byElement.set(el, found)
  }
  return [...byElement.values()]
}

// Where every text of the page stands: each text's element's place and
// width, as one string. Two equal readings around a picture mean every text
// was measured where the picture drew it. The texts themselves are left out:
// the counter's clock changes its own each second, in place.
export function textPlaces() {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  const all = []
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const r = n.parentElement?.getBoundingClientRect()
    if (r) all.push(Math.round(r.left), Math.round(r.top), Math.round(r.width))
  }
  return all.join('|')
}

// Whether a measured text reads: large text at 3:1, other text at 4.5:1; a
// disabled control's text plainly weaker, at 3:1 at most.
export const readable = t => (t.disabled ? t.contrast <= 3 : t.contrast >= (t.large ? 3 : 4.5))

// Every text cut in view (drawn past a box that hides what overflows it, or
// wider than its own box): whether it ends in an ellipsis (or a clamp of its
// lines) and has its whole text as the title of it or a box around it.
// Answers [{ text, ellipsis, titled }] for the cut texts only.
export function cutTexts() {
  const hides = s => /hidden|clip/.test(s.overflowX) || /hidden|clip/.test(s.overflowY)
  const found = []
  for (const el of document.body.querySelectorAll('*')) {
    if (!el.getClientRects().length || el.closest('svg, input, textarea, select, .v-field__input, [aria-hidden="true"]')) continue
    if (![...el.childNodes].some(n => n.nodeType === 3 && n.textContent.trim())) continue
    const box = el.getBoundingClientRect()
    if (box.bottom <= 0 || box.top >= innerHeight || box.right <= 0 || box.left >= innerWidth) continue
    if (getComputedStyle(el).visibility !== 'visible') continue
    const text = el.textContent.replace(/\s+/g, ' ').trim()
    const range = document.createRange()
    range.selectNodeContents(el)
    const drawn = range.getBoundingClientRect()
    // A box that scrolls shows what it holds by scrolling: what lies past
    // its edges is not cut, by it or by the boxes around it.
    let cut = false
    for (let up = el; up && up !== document.body && !cut; up = up.parentElement) {
      const s = getComputedStyle(up)
      if (up !== el && /auto|scroll/.test(s.overflowX + s.overflowY)) break
      if (!hides(s)) continue
      const r = up.getBoundingClientRect()
      cut = drawn.right > r.right + 1 || drawn.left < r.left - 1 || drawn.bottom > r.bottom + 1 || (up === el && el.scrollWidth > el.clientWidth + 1)
    }
    if (!cut) continue
    let ellipsis = false
    let titled = false
    for (let up = el; up && up !== document.body; up = up.parentElement) {
      const s = getComputedStyle(up)
      if (s.textOverflow === 'ellipsis' || (s.webkitLineClamp && s.webkitLineClamp !== 'none')) ellipsis = true
      if (up.getAttribute('title')?.replace(/\s+/g, ' ').trim() === text) titled = true
    }
    found.push({ text, ellipsis, titled })
  }
  return found
}

// A money figure ("Rp …") and a code (an invoice, product or purchase number).
// A bar that shows work under way: one running without a value. A bar with a
// value is a figure (the dashboard's best sellers draw their amounts so),
// and a sweep waiting for it to go would wait for ever once that answer came.
export const LOADING_BAR = '.v-progress-linear--active:has(.v-progress-linear__indeterminate)'

export const MONEY = /^[+-]?Rp\s?-?[\d.]+$/
export const CODE = /^[A-Z]{2,}[-/][A-Z0-9/-]*\d$/

// The money figures and codes drawn inside the elements matching `roots`:
// the innermost elements whose whole text is one of them, each with whether
// it stands on one line and whether it is drawn whole: inside its cell and
// every box around it that hides what overflows it (up to a box that
// scrolls, which shows it by scrolling), and, in a dialog, in no table wider
// than the box it scrolls in: a dialog's figures read at a glance. Answers
// [{ text, oneLine, whole }].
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
      const drawn = range.getBoundingClientRect()
      let whole = true
      for (let up = el; up && up !== document.body && whole; up = up.parentElement) {
        const s = getComputedStyle(up)
        const r = up.getBoundingClientRect()
        const hides = /hidden|clip/.test(s.overflowX) || up.matches('td, th')
        if (/auto|scroll/.test(s.overflowX) && up !== el) {
          if (up.closest('.v-overlay__content') && up.querySelector(':scope > table') && up.scrollWidth > up.clientWidth + 1) whole = false
          break
        }
        if (hides && (drawn.right > r.right + 1 || drawn.left < r.left - 1)) whole = false
      }
      return { text: el.textContent.trim(), oneLine: Math.max(...rects.map(r => r.top)) < Math.min(...rects.map(r => r.bottom)), whole }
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
