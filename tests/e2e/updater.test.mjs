// The update dialog in a browser, against a loopback update server of the
// test's own and releases signed with a key made here. The program under test
// is the test build that takes its update endpoint and key from the
// environment; it runs from a copy, since installing replaces its file.
import assert from 'node:assert/strict'
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto'
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readlinkSync, rmSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { after, before, describe, it } from 'node:test'
import { exe, launchBrowser, openPage, signInAdmin, startProgram, until } from './support.mjs'

const testBuild = join(dirname(exe), 'orven-pos-update-test')
const skip = existsSync(testBuild) ? false : `${testBuild} is not built`

// A minisign key pair: the public-key file as the program is configured with
// it (base64 of the file) and the signature file of some bytes.
function makeReleaseKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519')
  const keyId = randomBytes(8)
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url')
  const pubFile = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`
  return {
    pubkey: Buffer.from(pubFile).toString('base64'),
    signatureFile(data) {
      const digest = createHash('blake2b512').update(data).digest()
      const signature = sign(null, digest, privateKey)
      const trusted = 'timestamp:1700000000\tfile:orven-pos-update-test'
      const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey)
      return (
        'untrusted comment: signature from minisign secret key\n' +
        `${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
        `trusted comment: ${trusted}\n${global.toString('base64')}\n`
      )
    },
  }
}

// The update server: 204 until a release is published; the download sends
// its first third, then holds the rest until the test lets it go.
function startUpdateServer() {
  const server = createServer(async (req, res) => {
    server.requests.push(req.url)
    if (req.url.startsWith('/linux/')) {
      if (!server.release) {
        res.writeHead(204).end()
        return
      }
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(server.release.description))
    } else if (req.url === '/download/orven-pos' && server.release) {
      const { payload } = server.release
      const third = Math.floor(payload.length / 3)
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': payload.length })
      res.write(payload.subarray(0, third))
      await server.release.held
      res.end(payload.subarray(third))
    } else {
      res.writeHead(404).end()
    }
  })
  server.requests = []
  server.release = null
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)))
}

describe('update dialog', { skip }, () => {
  let browser
  let server
  let program
  let binDir
  let copy
  const key = makeReleaseKey()

  before(async () => {
    browser = await launchBrowser()
    server = await startUpdateServer()
    binDir = mkdtempSync(join(tmpdir(), 'orven-update-bin-'))
    copy = join(binDir, 'orven-pos-update-test')
    copyFileSync(testBuild, copy)
    chmodSync(copy, 0o755)
    const endpoint = `http://127.0.0.1:${server.address().port}/linux/{{current_version}}`
    program = await startProgram({
      executable: copy,
      env: { ORVEN_TEST_UPDATE_ENDPOINT: endpoint, ORVEN_TEST_UPDATE_PUBKEY: key.pubkey },
    })
  })
  after(async () => {
    await program?.stop()
    server?.close()
    await browser?.close()
    if (binDir) rmSync(binDir, { recursive: true, force: true })
  })

  async function dashboard() {
    const opened = await openPage(browser, program)
    await signInAdmin(opened.page)
    await opened.page.goto(program.origin + '/dashboards/ecommerce')
    await opened.page.waitForSelector('[data-test="navbar-app-update"]')
    return opened
  }

  const checks = () => server.requests.filter(u => u.startsWith('/linux/'))
  const dialog = page => page.locator('[data-test="update-dialog"]')
  const updateButton = page => page.locator('[data-test="navbar-app-update"] button')

  it('shows nothing when the server has no newer release', async () => {
    const { context, page } = await dashboard()
    // The automatic check a few seconds after the page opened, then its answer.
    await until(() => checks().length > 0, 'an update check reaching the server', 30000)
    await page.waitForFunction(() => !document.querySelector('[data-test="navbar-app-update"] button').disabled)
    assert.deepEqual([...new Set(checks())], ['/linux/0.10.5'])
    assert.equal(await dialog(page).isVisible(), false)
    assert.equal((await page.textContent('[data-test="navbar-app-update"] .v-chip')).trim(), 'v0.10.5')
    await updateButton(page).hover()
    await page.getByText('Cek pembaruan', { exact: true }).waitFor()
    await context.close()
  })

  it('offers a newer release by itself, shows the download progress and installs it', async () => {
    // The release is this build itself with a few bytes more: it still runs,
    // and its file tells the installed copy from the one started.
    const marker = Buffer.from(`\nrelease 0.11.0 ${Date.now()}\n`)
    const payload = Buffer.concat([readFileSync(copy), marker])
    let letGo
    const held = new Promise(r => (letGo = r))
    const description = {
      version: '0.11.0',
      notes: 'Perbaikan struk\nLaporan lebih cepat',
      pub_date: '2026-12-01T00:00:00Z',
      url: `http://127.0.0.1:${server.address().port}/download/orven-pos`,
      signature: Buffer.from(key.signatureFile(payload)).toString('base64'),
    }
    server.release = { description, payload, held }

    const { context, page } = await dashboard()
    await dialog(page).getByText('Pembaruan tersedia').waitFor()
    const shown = await dialog(page).evaluate(card => ({
      line: card.querySelector('h5 + p').textContent.trim(),
      rows: [...card.querySelectorAll('.v-list-item')].map(li => [...li.querySelector('.d-flex').children].map(s => s.textContent.trim())),
      notes: card.querySelector('.update-notes').textContent,
      buttons: [...card.querySelectorAll('button')].map(b => b.textContent.trim()),
    }))
    assert.equal(shown.line, 'ORVEN POS 0.11.0 siap diunduh.')
    assert.deepEqual(shown.rows.slice(0, 2), [
      ['Versi terpasang', 'v0.10.5'],
      ['Versi terbaru', 'v0.11.0'],
    ])
    assert.equal(shown.rows[2][0], 'Terakhir diperiksa')
    assert.notEqual(shown.rows[2][1], '-')
    assert.equal(shown.notes, 'Perbaikan struk\nLaporan lebih cepat')
    assert.deepEqual(shown.buttons, ['Nanti', 'Update sekarang'])
    await dialog(page).getByText('Selesaikan transaksi yang sedang berjalan sebelum update. Data tidak akan hilang.').waitFor()
    await page.locator('[data-test="navbar-app-update"] .v-badge__badge').waitFor()

    // Every caption the progress area shows, in order, however briefly: kept
    // in the tab's session storage, which outlives the reload after the
    // restart (a call out of the page could still be on its way when the
    // page goes).
    await page.evaluate(() => {
      window.startedPage = true
      new MutationObserver(() => {
        const caption = document.querySelector('[data-test="update-progress"] p')?.textContent.trim()
        const seen = JSON.parse(sessionStorage.getItem('captionsShown') || '[]')
        if (caption && caption !== seen.at(-1)) sessionStorage.setItem('captionsShown', JSON.stringify([...seen, caption]))
      }).observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    await dialog(page).getByRole('button', { name: 'Update sekarang' }).click()
    // The server holds the last two thirds: the dialog stays on 33 %.
    await dialog(page).getByText('Mengunduh 33%').waitFor()
    await dialog(page).getByText('Memasang pembaruan').waitFor()
    assert.equal(await dialog(page).getByRole('button', { name: 'Tutup' }).isDisabled(), true)
    await page.keyboard.press('Escape')
    await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))))
    assert.equal(await page.locator('.v-overlay--active [data-test="update-dialog"]').count(), 1)

    const printed = program.output()
    letGo()
    // The program restarts from the installed file and prints its address again.
    await until(() => program.output().length > printed.length, 'the program restarting', 30000)
    // The page loads itself again from the restarted program.
    await page.waitForFunction(() => !window.startedPage && document.querySelector('[data-test="navbar-app-update"]'))
    const captions = await page.evaluate(() => JSON.parse(sessionStorage.getItem('captionsShown') || '[]'))
    assert.ok(captions.includes('Mengunduh 33%'), captions.join(' | '))
    assert.equal(captions.at(-1), 'Memasang... aplikasi akan restart otomatis.')
    assert.ok(readFileSync(copy).subarray(-marker.length).equals(marker))
    assert.equal(readlinkSync(`/proc/${program.child.pid}/exe`), copy)
    await context.close()
  })
})
