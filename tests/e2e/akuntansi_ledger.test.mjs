// The ledger of a large month in a browser: 100,000 cash sales on account
// 1100 in June. The rows are asked a page at a time as they come into view
// and only the rows in view are drawn, so the screen stays usable whatever
// the month holds; scrolled to its end, the list shows the month's last line
// with the closing balance, having asked for the pages there and not those
// scrolled past.
// How fast is measured by `make bench-report` (bench/report/screens.mjs), not
// here.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { runSql, startSignedIn, until } from './support.mjs'

const SALES = 100000
const PRICE = 1000
// Every sale is cash, one a day across June in turn: the last line of the
// ledger (ordered by time, then reference) is the last sale of 30 June.
const RECORDS = `
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${SALES})
INSERT INTO penjualan (id_penjualan, total_item, total_harga, bayar, id_user, status, created_at, updated_at)
SELECT printf('INV-%06d', i), 1, ${PRICE}, ${PRICE}, 1, 'selesai',
       printf('2025-06-%02d 10:00:00', 1 + i % 30), printf('2025-06-%02d 10:00:00', 1 + i % 30) FROM n;
`
const LAST_REF = `INV-${String(SALES - ((SALES - 29) % 30)).padStart(6, '0')}`

let session
let program
let page

before(async () => {
  session = await startSignedIn({ viewport: { width: 1440, height: 900 } })
  ;({ program, page } = session)
  runSql(program, RECORDS)
  await page.evaluate(
    f => localStorage.setItem('laporan.akuntansi', JSON.stringify(f)),
    { preset: 'kustom', dateStart: '2025-06-01', dateEnd: '2025-06-30' },
  )
})
after(async () => {
  await session?.stop()
})

const rowsDrawn = () => page.locator('[data-test="buku-row"]').count()

// The ledger's calls of the bridge, by the arguments they sent.
const ledgerCalls = []
const followLedgerCalls = () =>
  page.on('request', r => {
    if (new URL(r.url()).pathname === '/ipc/db_akuntansi_buku_besar') ledgerCalls.push(r.postDataJSON())
  })

describe('the ledger of 100,000 lines', () => {
  it('draws only the rows in view, and its end once scrolled there', async () => {
    followLedgerCalls()
    await page.goto(program.origin + '/keuangan/akuntansi')
    await page.locator('[data-test="tab-buku"]').click()
    const first = page.locator('[data-test="buku-row"]').first()
    await first.waitFor({ timeout: 60000 })
    assert.match(await first.textContent(), /2025-06-01/)
    // The whole answer read: the closing balance shows.
    const closing = page.locator('[data-test="buku-saldo-akhir"]')
    await until(async () => (await closing.textContent()).includes('Rp 100.000.000'), 'the closing balance', 60000)
    const drawn = await rowsDrawn()
    assert.ok(drawn > 0 && drawn < 200, `rows in the page: ${drawn}`)

    // The page answers input while it holds the month: the list scrolls to
    // its end and draws the last line there, still only a screenful.
    await page.locator('[data-test="answer-list"]').evaluate(el => (el.scrollTop = el.scrollHeight))
    const last = page.locator('[data-test="buku-row"]', { hasText: LAST_REF })
    await last.waitFor({ timeout: 15000 })
    assert.match(await last.textContent(), /2025-06-30/)
    assert.match(await last.textContent(), /Rp 100\.000\.000/)
    const drawnAtEnd = await rowsDrawn()
    assert.ok(drawnAtEnd > 0 && drawnAtEnd < 200, `rows in the page at the end: ${drawnAtEnd}`)
    // Every call asked for a page; the first and those at the end were asked,
    // not the thousand between them.
    assert.ok(ledgerCalls.every(c => c.page >= 1 && c.limit === 100), JSON.stringify(ledgerCalls))
    const pages = ledgerCalls.map(c => c.page)
    assert.ok(pages.includes(1) && pages.includes(SALES / 100), `pages asked: ${pages}`)
    assert.ok(pages.length < 10, `pages asked: ${pages}`)

    // Another tab opens while the ledger was just shown.
    await page.locator('[data-test="tab-saldo"]').click()
    await page.locator('[data-test="saldo-total"]').waitFor({ timeout: 30000 })
  })
})
