// The page's own scroll-to-top button never lies over a save button: at
// 1024 x 768, and at the page area the window leaves on a screen of that
// size (1024 x 720), on every screen of the menu and the product form a link opens,
// each save button scrolled to the bottom of the window, and the page
// scrolled to its end, shows itself at every one of its points (the round
// button once covered the end of "SIMPAN PRODUK", and a click there scrolled
// up instead of saving).
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { LAPTOP_SIZES, sessionForTheTests, startSignedIn, until } from './support.mjs'
import { LOADING_BAR } from './sweeps.mjs'

let page
let program
sessionForTheTests(() => startSignedIn({ viewport: LAPTOP_SIZES[1] }), session => ({ program, page } = session))

// Screens a link opens rather than the menu, with a save at their end.
const LINKED = ['/master/produk/tambah']

// In the page: the screens of the menu, by path.
const menuPaths = () =>
  [...new Set([...document.querySelectorAll('.layout-vertical-nav a[href]')].map(a => new URL(a.href).pathname))].filter(
    path => path !== '/login',
  )

const SAVE = /^(simpan|update|catat|posting|proses)\b/i

// In the page: marks the save buttons of the screen shown; answers how many.
function markSaves(pattern) {
  const save = new RegExp(pattern, 'i')
  const buttons = [...document.querySelectorAll('.layout-page-content button')].filter(
    b => b.offsetParent !== null && !b.disabled && save.test(b.textContent.trim()),
  )
  buttons.forEach((b, i) => (b.dataset.saveUnderTest = String(i)))
  return buttons.length
}

// In the page: scrolls to `how` ('button' brings save button `i` to the
// bottom of the window; 'end' scrolls the page to its end).
function scrollFor([i, how]) {
  const button = document.querySelector(`[data-save-under-test="${i}"]`)
  if (how === 'end') window.scrollTo(0, document.documentElement.scrollHeight)
  else button.scrollIntoView({ block: 'end' })
}

// In the page, once the frames after a scroll are drawn: of save button
// `i`, its text, how many of its points inside the window it shows itself,
// and how many the scroll-to-top button covers (the menu bar or a card
// drawn over a button scrolled away is another matter).
function pointsOf(i) {
  const button = document.querySelector(`[data-save-under-test="${i}"]`)
  const r = button.getBoundingClientRect()
  let shown = 0
  let underTop = 0
  for (let y = Math.max(Math.ceil(r.top), 0); y < Math.min(Math.floor(r.bottom), innerHeight); y++) {
    for (let x = Math.max(Math.ceil(r.left), 0); x < Math.min(Math.floor(r.right), innerWidth); x++) {
      const hit = document.elementFromPoint(x, y)
      if (button.contains(hit)) shown += 1
      else if (hit?.closest('[data-test="scroll-to-top"]')) underTop += 1
    }
  }
  const top = document.querySelector('[data-test="scroll-to-top"]')
  const topShown = Boolean(top) && getComputedStyle(top).display !== 'none' && getComputedStyle(top).visibility !== 'hidden'
  return { text: button.textContent.trim(), shown, underTop, topShown }
}

const framesDrawn = () => page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))

// The window on a 1024 x 768 screen leaves the page less than the screen's
// height: the product form then scrolls far enough to show the button.
const SIZES = [LAPTOP_SIZES[1], { width: 1024, height: 720 }]

describe('the scroll-to-top button', () => {
  for (const size of SIZES) {
    it(`lies over no save button of the menu's screens at ${size.width} x ${size.height}`, async () => {
      await page.setViewportSize(size)
      await page.goto(program.origin + '/dashboards/ecommerce')
      await page.waitForLoadState('networkidle')
      const paths = [...(await page.evaluate(menuPaths)), ...LINKED]
      assert.ok(paths.length > 15, `the menu's screens: ${paths}`)
      const seen = []
      const under = []
      for (const path of paths) {
        await page.goto(program.origin + path)
        await page.waitForLoadState('networkidle')
        await until(async () => (await page.locator(LOADING_BAR).count()) === 0, `${path} loaded`, 15000)
        const saves = await page.evaluate(markSaves, SAVE.source)
        for (let i = 0; i < saves; i++) {
          for (const how of ['button', 'end']) {
            await page.evaluate(scrollFor, [i, how])
            await framesDrawn()
            const { text, shown, underTop, topShown } = await page.evaluate(pointsOf, i)
            seen.push(`${path} ${text} (${how}): ${shown} points shown${topShown ? ', the scroll-to-top button shown' : ''}`)
            if (underTop > 0) under.push(`${path} "${text}" scrolled to ${how}: ${underTop} points under the scroll-to-top button`)
          }
        }
      }
      console.log(`# save buttons looked at: ${seen.length}\n# ${seen.join('\n# ')}`)
      assert.ok(seen.some(s => /^\/master\/produk\/tambah Simpan Produk \(button\): [1-9]/.test(s)), seen.join('\n'))
      // Below the window's height the product form scrolls far enough to show the button.
      if (size.height < 768) assert.ok(seen.some(s => /^\/master\/produk\/tambah .*button shown$/.test(s)), seen.join('\n'))
      assert.deepEqual(under, [])
    })
  }
})
