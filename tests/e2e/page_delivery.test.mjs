import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { ONE_PIXEL_PNG, openPage, sessionForTheTests, startWithBrowser } from './support.mjs'

const assetUrl = path => `/asset/${encodeURIComponent(path)}`

let program
let browser
sessionForTheTests(startWithBrowser, session => ({ program, browser } = session))

describe('page delivery', () => {
  it('answers the entry document on the root, deep routes and "/login/" with the hashes in its policy', async () => {
    const { context, page } = await openPage(browser, program)
    for (const path of ['/', '/penjualan/kasir', '/master/produk/edit/12', '/login/', '/login']) {
      const res = await context.request.get(program.origin + path)
      assert.equal(res.status(), 200, path)
      assert.match(res.headers()['content-type'], /^text\/html/, path)
      const html = await res.text()
      assert.match(html, /<div id="app">/, path)
      const policy = res.headers()['content-security-policy']
      const inline = html.match(/<script>([\s\S]*?)<\/script>/)[1]
      const hash = `'sha256-${createHash('sha256').update(inline).digest('base64')}'`
      const script = html.match(/<script type="module" crossorigin src="([^"]+)"/)[1]
      const module = await (await context.request.get(program.origin + script)).body()
      const moduleHash = `'sha256-${createHash('sha256').update(module).digest('base64')}'`
      const scriptSrc = policy.split('; ').find(d => d.startsWith('script-src'))
      assert.ok(scriptSrc.startsWith("script-src 'self' "), scriptSrc)
      assert.ok(scriptSrc.includes(moduleHash), `${path}: ${scriptSrc}`)
      assert.ok(scriptSrc.endsWith(hash), `${path}: ${scriptSrc}`)
      assert.ok(policy.includes(`connect-src 'self' ipc: ${program.origin}`), policy)
    }
    await context.close()
    void page
  })

  it('serves scripts, style sheets and the icon with their content types and no policy', async () => {
    const { context } = await openPage(browser, program)
    const html = await (await context.request.get(program.origin + '/')).text()
    const script = html.match(/src="(\/assets\/[^"]+\.js)"/)[1]
    const style = html.match(/href="(\/assets\/[^"]+\.css)"/)[1]
    for (const [path, type] of [
      [script, 'text/javascript'],
      [style, 'text/css'],
      ['/favicon.ico', 'image/vnd.microsoft.icon'],
      ['/loader.css', 'text/css'],
    ]) {
      const res = await context.request.get(program.origin + path)
      assert.equal(res.status(), 200, path)
      assert.equal(res.headers()['content-type'], type, path)
      assert.equal(res.headers()['content-security-policy'], undefined, path)
    }
    await context.close()
  })

  it('runs the inline loader script but not a script injected later', async () => {
    const { context, page } = await openPage(browser, program)
    await page.waitForSelector('.v-application')
    const loader = await page.evaluate(() =>
      document.documentElement.style.getPropertyValue('--initial-loader-color'),
    )
    assert.equal(loader, '#7367F0')
    const result = await page.evaluate(async () => {
      const refused = new Promise(resolve => document.addEventListener('securitypolicyviolation', e => resolve(e.violatedDirective)))
      const s = document.createElement('script')
      s.textContent = 'window.__injected = 1'
      document.body.append(s)
      return { directive: await refused, injected: window.__injected ?? null }
    })
    assert.equal(result.injected, null)
    assert.match(result.directive, /^script-src/)
    await context.close()
  })

  it('answers the version to the page', async () => {
    const { context, page } = await openPage(browser, program)
    const version = await page.evaluate(async () => {
      const res = await fetch('/ipc/' + encodeURIComponent('plugin:app|version'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '{}',
      })
      return res.json()
    })
    assert.equal(version, '0.10.5')
    await context.close()
  })

  it('refuses a browser without the launch cookie', async () => {
    const context = await browser.newContext()
    const res = await context.request.get(program.origin + '/')
    assert.notEqual(res.status(), 200)
    await context.close()
  })
})

describe('asset protocol', () => {
  it('serves a photo in media and refuses the database, "../" and a symlink out of scope', async () => {
    const media = join(program.dataDir, 'media', 'produk')
    mkdirSync(media, { recursive: true })
    const photo = join(media, 'kopi susu.png')
    writeFileSync(photo, ONE_PIXEL_PNG)
    symlinkSync(join(program.dataDir, 'pos.db'), join(media, 'tautan.png'))
    mkdirSync(join(program.home, 'Pictures'), { recursive: true })
    writeFileSync(join(program.home, 'Pictures', 'logo.png'), ONE_PIXEL_PNG)

    const { context, page } = await openPage(browser, program)
    await page.waitForSelector('.v-application')
    const shown = await page.evaluate(
      src =>
        new Promise(resolve => {
          const img = new Image()
          img.onload = () => resolve(img.naturalWidth)
          img.onerror = () => resolve(-1)
          img.src = src
        }),
      assetUrl(photo),
    )
    assert.equal(shown, 1)

    const get = (path, headers = {}) => context.request.get(program.origin + assetUrl(path), { headers })
    const ok = await get(photo)
    assert.equal(ok.status(), 200)
    assert.equal(ok.headers()['content-type'], 'image/png')
    assert.equal(ok.headers()['x-content-type-options'], 'nosniff')
    assert.equal((await get(join(program.home, 'Pictures', 'logo.png'))).status(), 200)

    for (const refused of [
      join(program.dataDir, 'pos.db'),
      `${program.dataDir}/media/../pos.db`,
      join(media, 'tautan.png'),
      join(program.dataDir, 'backups'),
    ]) {
      assert.equal((await get(refused)).status(), 403, refused)
    }
    assert.equal((await get(join(media, 'hilang.png'))).status(), 404)

    const part = await get(photo, { Range: 'bytes=0-7' })
    assert.equal(part.status(), 206)
    assert.equal(part.headers()['content-range'], `bytes 0-7/${ONE_PIXEL_PNG.length}`)
    assert.deepEqual(await part.body(), ONE_PIXEL_PNG.subarray(0, 8))
    await context.close()
  })
})
