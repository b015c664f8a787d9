// The counter in a browser: a whole sale typed at scanner speed with a
// quantity prefix, plus and minus, a promotion that discounts the line and
// adds a bonus, a member redeeming points, End, cash and Enter; the sale read
// back from the database and the receipt text the printer was sent. Then a
// cart held and taken back, a reload that restores the autosave, the posted
// sale saved unchanged from the history and then edited on the same screen,
// the scanner's focus and crate barcodes, and the time from a scan's Enter to
// the unit dialog, printed.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { startPrivateCups } from './private_cups.mjs'
import {
  callAsSignedIn,
  memberWithPoints,
  pickMemberAtCounter,
  printScanTimes,
  productMaker,
  recordNotices,
  runSql,
  scanKeys,
  startSignedIn,
  until,
} from './support.mjs'

let cups
let session
let program
let page
let idMember
let saleId
// The receipts the page sent to the print command, as sent.
const printed = []

const call = (name, args) => callAsSignedIn(page, name, args)

// Rows of a query on the program's database, "|" between columns.
const sql = query => runSql(program, query)

before(async () => {
  // The receipt printer is a raw queue of a print system of the test's own.
  cups = await startPrivateCups(['EPSON'])
  session = await startSignedIn({ env: cups.env })
  ;({ program, page } = session)
  page.on('request', request => {
    if (new URL(request.url()).pathname === '/ipc/print_struk') printed.push(request.postDataJSON())
  })
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  const product = (kode_produk, nama_produk, barcode, harga_jual, stok_awal) =>
    addProduct({
      kode_produk,
      nama_produk,
      satuan: [{ id: null, id_satuan: pcs, kode_produk: barcode, harga_beli: Math.round(harga_jual * 0.7), harga_jual, konversi: 1, diskon: null }],
      stok_awal,
    })
  await product('TEH-01', 'Teh Celup', '8991001', 5000, 50)
  await product('GUL-01', 'Gula Pasir', '8992001', 12000, 20)
  // Water by the piece or by the box of twelve, each unit with its own barcode.
  await addProduct({
    kode_produk: 'AIR-01',
    nama_produk: 'Air Mineral',
    satuan: [
      { id: null, id_satuan: pcs, kode_produk: '8993001', harga_beli: 2000, harga_jual: 3000, konversi: 1, diskon: null },
      { id: null, id_satuan: unitId('BOX'), kode_produk: '8993012', harga_beli: 22000, harga_jual: 33000, konversi: 12, diskon: null },
    ],
    stok_awal: 120,
  })
  const [teh, gula] = ['TEH-01', 'GUL-01'].map(k => Number(sql(`SELECT id_produk FROM data_produk WHERE kode_produk='${k}'`)[0]))
  ;({ idMember } = await memberWithPoints(page, 'Ani Lestari', 2))
  sql(
    `INSERT INTO promos (id, kode, nama, prioritas, is_active) VALUES (1, 'P1', 'Hemat Teh', 1, 1), (2, 'P2', 'Gratis Gula', 2, 1);` +
      `INSERT INTO promo_rules (id, promo_id, id_produk, id_satuan, beli_qty, tipe_diskon, diskon_value) VALUES ` +
      `(1, 1, ${teh}, ${pcs}, 3, 'persen', 10), (2, 2, ${teh}, ${pcs}, 5, 'none', NULL);` +
      `INSERT INTO promo_bonuses (promo_rule_id, id_produk, id_satuan, bonus_qty, harga_tebus, is_multiple) VALUES (2, ${gula}, ${pcs}, 1, NULL, 0);`,
  )
  // The first-run row gets its receipt settings as the settings screen saves them.
  const [setting] = await call('db_get_all_settings', {})
  const { id_setting, created_at, updated_at, ...kept } = setting
  const receipt = { nama_perusahaan: 'Toko Uji', alamat: 'Jl. Mawar 1', telepon: '0812', lebar_kertas: '58mm', format_struk: '2baris', printer_struk: 'EPSON' }
  assert.equal(await call('db_update_setting', { idSetting: id_setting, payload: { ...kept, ...receipt } }), true)
})
after(async () => {
  await session?.stop()
  await cups?.stop()
})

const lines = () => page.locator('[data-test="cart-line"]')
const lineTexts = () => lines().evaluateAll(els => els.map(e => e.innerText.replace(/\s+/g, ' ').trim()))
const qtys = () => page.locator('[data-test="cart-line-qty"]').allTextContents()
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
const search = () => page.locator('[data-test="kasir-search"] input')

async function openCounter() {
  await page.goto(program.origin + '/penjualan/kasir')
  await page.locator('[data-test="promo-pill"]').first().waitFor()
  await until(() => search().evaluate(el => el === document.activeElement), 'the search field to take the focus')
}

describe('the counter in a browser', () => {
  it('sells by scanner with a promotion, a bonus and a point discount, and prints the receipt', async () => {
    await openCounter()
    assert.equal(await page.locator('[data-test="promo-pill"]').count(), 2)
    await scanKeys(page, '5*8991001')
    await until(async () => (await lines().count()) === 2, 'the scanned line and its bonus')
    assert.deepEqual(await qtys(), ['5', '1x'])
    const [teh, bonus] = await lineTexts()
    assert.match(teh, /Teh Celup -10%/)
    assert.match(teh, /Rp 4\.500 = Rp 22\.500/)
    assert.match(bonus, /Gula Pasir BONUS/)
    assert.equal(await search().inputValue(), '')

    await page.locator('[data-test="plus"]').click()
    await until(async () => (await qtys())[0] === '6', 'plus')
    await page.locator('[data-test="minus"]').click()
    await until(async () => (await qtys())[0] === '5', 'minus')

    await page.locator('[data-test="member-field"]').click()
    await pickMemberAtCounter(page, 'Ani', 'Ani Lestari')
    await page.locator('[data-test="point-saldo"]').filter({ hasText: '20 pt' }).waitFor()
    await page.locator('[data-test="pakai-point"]').click()
    await page.locator('[data-test="redeem-preview"]').waitFor()
    await page.locator('[data-test="redeem-apply"]').click()
    await page.locator('[data-test="point-note"]').filter({ hasText: 'Point dipakai: 10 pt → Potongan Rp 1.000' }).waitFor()
    assert.equal(await page.locator('[data-test="cart-total"]').textContent().then(t => t.trim()), 'Rp 21.500')

    await page.locator('[data-test="kasir-header"]').click()
    await page.keyboard.press('End')
    await page.locator('[data-test="payment-dialog"]').waitFor()
    await until(() => page.locator('[data-test="payment-amount"] input').evaluate(el => el === document.activeElement), 'the amount field')
    await page.locator('[data-test="quick-cash"]').filter({ hasText: '50.000' }).click()
    const notices = await recordNotices(page)
    await page.locator('[data-test="payment-amount"] input').press('Enter')
    await notices.waitFor('Struk berhasil dicetak ke EPSON', 10000)
    assert.deepEqual(await notices.list(), ['Transaksi berhasil! Kembalian: Rp 28.500 | +2 pt', 'Struk berhasil dicetak ke EPSON'])
    assert.equal(printed.length, 1)
    assert.equal(await lines().count(), 0)

    const [sale] = sql("SELECT id_penjualan, total_harga, diskon, bayar, point_digunakan, potongan_point, point_didapat, id_member FROM penjualan WHERE id_penjualan LIKE 'INV-2%'")
    const [id, ...figures] = sale.split('|')
    saleId = id
    assert.deepEqual(figures, ['21500', '2500', '50000', '10', '1000', '2', String(idMember)])
    assert.deepEqual(sql(`SELECT p.kode_produk, d.harga_jual, d.jumlah, d.subtotal, d.is_bonus FROM penjualan_detail d JOIN data_produk p USING (id_produk) WHERE d.id_penjualan = '${id}' ORDER BY d.rowid`), [
      'TEH-01|4500|5|22500|0',
      'GUL-01|0|1|0|1',
    ])
    assert.deepEqual(sql("SELECT kode_produk, stok_dasar FROM data_produk ORDER BY kode_produk"), ['AIR-01|120', 'GUL-01|19', 'TEH-01|45'])
    assert.deepEqual(sql(`SELECT total_point FROM member WHERE id_member = ${idMember}`), ['12'])

    const receipt = printed[0]
    assert.equal(receipt.printerName, 'EPSON')
    assert.equal(receipt.lebarKertas, '58mm')
    const text = receipt.strukText.split('\n')
    assert.ok(text.includes('TOTAL     :            Rp 21.500'), receipt.strukText)
    assert.ok(text.includes('Pot. Point:            -Rp 1.000'), receipt.strukText)
    assert.ok(text.includes('Pt didapat:                +2 pt'), receipt.strukText)
    assert.ok(text.includes('Gula Pasir (BONUS)'), receipt.strukText)
    assert.ok(text.includes(`No        :    ${id}`), receipt.strukText)
    for (const line of text) assert.ok(line.length <= 32, line)
    // The print system got the receipt as printer commands: set-up first, the
    // total in bold, the paper cut last.
    await until(() => cups.jobs('EPSON').length === 1, 'the job to reach the printer', 10000)
    const job = cups.jobs('EPSON')[0].toString('latin1')
    assert.ok(job.startsWith('\x1B\x40\x1B\x4D\x00\x1B\x74\x12'), JSON.stringify(job.slice(0, 16)))
    assert.ok(job.includes('\x1B\x21\x08TOTAL     :            Rp 21.500\n\x1B\x21\x00'), JSON.stringify(job))
    assert.ok(job.includes('Pt didapat:                +2 pt\n'), JSON.stringify(job))
    assert.ok(job.endsWith('\x1D\x56\x41\x00'), JSON.stringify(job.slice(-16)))
  })

  it('holds a cart and takes it back, and a reload restores the cart on screen', async () => {
    await openCounter()
    await scanKeys(page, '2*8992001')
    await until(async () => (await qtys())[0] === '2', 'the scanned line')
    await page.keyboard.press('F3')
    await notice('Transaksi dipending')
    assert.equal(await lines().count(), 0)
    assert.deepEqual(sql('SELECT nama_member, total FROM penjualan_pending'), ['UMUM|24000.0'])

    await page.keyboard.press('F4')
    await page.locator('[data-test="pending-row"]').waitFor()
    await page.getByRole('button', { name: 'Buka', exact: true }).click()
    await notice('Draft dimuat')
    await until(async () => (await qtys())[0] === '2', 'the held line back')
    assert.deepEqual(sql('SELECT COUNT(*) FROM penjualan_pending'), ['0'])

    await page.reload()
    await page.locator('[data-test="cart-line"]').first().waitFor()
    assert.deepEqual(await qtys(), ['2'])
    assert.match((await lineTexts())[0], /Gula Pasir/)
  })

  const saleRow = () =>
    sql(`SELECT total_item, total_harga, diskon, bayar, point_digunakan, potongan_point, point_didapat, id_member, status FROM penjualan WHERE id_penjualan = '${saleId}'`)
  const saleLines = () =>
    sql(`SELECT p.kode_produk, d.harga_jual, d.jumlah, d.subtotal, d.is_bonus FROM penjualan_detail d JOIN data_produk p USING (id_produk) WHERE d.id_penjualan = '${saleId}' ORDER BY d.rowid`)

  // The history's edit button opens the sale on the counter.
  async function editFromHistory() {
    await page.goto(program.origin + '/penjualan')
    await page.locator('[data-test="row-edit"]').first().click()
    await page.locator('[data-test="edit-bar"]').filter({ hasText: `Mode Edit — Transaksi #${saleId}` }).waitFor()
    await until(async () => (await lines().count()) === 2, 'the sale lines')
  }

  // The same edit opened by typing its address: nothing but the id comes along.
  async function editByAddress() {
    await page.goto(program.origin + `/penjualan/edit/${saleId}`)
    await page.locator('[data-test="edit-bar"]').filter({ hasText: `Mode Edit — Transaksi #${saleId}` }).waitFor()
    await until(async () => (await lines().count()) === 2, 'the sale lines')
  }

  // In the open payment dialog: `bayar` paid, the edit saved, back in the history.
  async function saveEditPaying(bayar) {
    const amount = page.locator('[data-test="payment-amount"] input')
    await amount.fill(bayar)
    await page.locator('[data-test="payment-submit"]').filter({ hasText: 'Simpan Perubahan' }).waitFor()
    const notices = await recordNotices(page)
    await amount.press('Enter')
    await notices.waitFor('Transaksi berhasil diperbarui!')
    await page.waitForFunction(() => window.location.pathname === '/penjualan')
  }

  for (const [how, openEdit] of [
    ['from the history', editFromHistory],
    ['by its address', editByAddress],
  ]) it(`saves a promotion sale opened ${how} unchanged: discount, bonus line and points stay`, async () => {
    const points = () => sql(`SELECT total_point FROM member WHERE id_member = ${idMember}`)
    const before = { sale: saleRow(), lines: saleLines(), points: points() }
    assert.deepEqual(before.sale, [`1|21500|2500|50000|10|1000|2|${idMember}|selesai`])
    await openEdit()
    assert.deepEqual(await qtys(), ['5', '1x'])
    assert.match((await lineTexts())[1], /Gula Pasir BONUS/)
    await page.locator('[data-test="cart-savings"]').filter({ hasText: 'Hemat promo -Rp 2.500' }).waitFor()
    await page.locator('[data-test="pay"]').click()
    await saveEditPaying('50000')
    assert.deepEqual(saleRow(), before.sale)
    assert.deepEqual(saleLines(), before.lines)
    assert.deepEqual(points(), before.points)
    assert.deepEqual(sql('SELECT kode_produk, stok_dasar FROM data_produk ORDER BY kode_produk'), ['AIR-01|120', 'GUL-01|19', 'TEH-01|45'])
  })

  it('edits the posted sale: lines at their prices, hold keys inert, one more tea scanned, saved without a receipt', async () => {
    await editFromHistory()
    assert.deepEqual(await qtys(), ['5', '1x'])
    const [teh, gula] = await lineTexts()
    assert.match(teh, /Teh Celup MANUAL/)
    assert.match(teh, /Rp 4\.500 = Rp 22\.500/)
    assert.match(gula, /Gula Pasir BONUS/)
    await page.locator('[data-test="point-note"]').filter({ hasText: 'Point dipakai: 10 pt → Potongan Rp 1.000' }).waitFor()
    assert.equal(await page.locator('[data-test="point-note"] button').count(), 0)
    assert.equal(await page.locator('[data-test="cart-total"]').textContent().then(t => t.trim()), 'Rp 21.500')
    for (const hidden of ['shortcut-bar', 'promo-pill', 'hold', 'drafts']) {
      assert.equal(await page.locator(`[data-test="${hidden}"]`).count(), 0, hidden)
    }

    // The keys of a new sale do nothing here.
    await page.locator('[data-test="kasir-header"]').click()
    for (const key of ['F3', 'F4', 'End']) await page.keyboard.press(key)
    await new Promise(r => setTimeout(r, 300))
    assert.equal(await page.locator('[data-test="payment-dialog"]').count(), 0)
    // No held cart is left to list, so the drafts dialog itself must be absent.
    assert.equal(await page.locator('[data-test="pending-dialog"]').count(), 0)
    assert.deepEqual(sql('SELECT COUNT(*) FROM penjualan_pending'), ['0'])

    // One more tea by scanner joins the loaded line at its recorded price.
    await page.locator('[data-test="kasir-search"] input').focus()
    await scanKeys(page, '1*8991001')
    await until(async () => (await qtys())[0] === '6', 'the scanned tea on the loaded line')
    assert.equal(await lines().count(), 2)
    assert.equal(await page.locator('[data-test="cart-total"]').textContent().then(t => t.trim()), 'Rp 26.000')
    await page.locator('[data-test="pay"]').click()
    const dialog = page.locator('[data-test="payment-dialog"]')
    await dialog.filter({ hasText: `Edit Transaksi #${saleId}` }).waitFor()
    assert.equal(await page.locator('[data-test="kredit-switch"]').count(), 0)
    await saveEditPaying('30000')

    // The sixth tea at the recorded price adds no discount: the stored one stays.
    assert.deepEqual(
      sql(`SELECT total_harga, diskon, bayar, point_digunakan, potongan_point, id_member, status FROM penjualan WHERE id_penjualan = '${saleId}'`),
      [`26000|2500|30000|10|1000|${idMember}|selesai`],
    )
    assert.deepEqual(saleLines(), ['TEH-01|4500|6|27000|0', 'GUL-01|0|1|0|1'])
    assert.deepEqual(sql('SELECT kode_produk, stok_dasar FROM data_produk ORDER BY kode_produk'), ['AIR-01|120', 'GUL-01|19', 'TEH-01|44'])
    // A saved edit prints nothing.
    await new Promise(r => setTimeout(r, 500))
    assert.equal(printed.length, 1)
    assert.equal(cups.jobs('EPSON').length, 1)
  })

  it('takes the focus back after a scan, and a scanned box barcode highlights the box that Enter adds', async () => {
    await openCounter()
    while ((await lines().count()) > 0) {
      const count = await lines().count()
      await page.locator('[data-test="remove"]').first().click()
      await until(async () => (await lines().count()) < count, 'a line removed')
    }
    await search().focus()
    await scanKeys(page, '1*8992001')
    await until(async () => (await lines().count()) === 1, 'the scanned sugar')
    await until(() => search().evaluate(el => el === document.activeElement), 'the focus back in the search field')
    await page.keyboard.type('gu')
    assert.equal(await search().inputValue(), 'gu')
    await page.keyboard.press('Tab')
    await page.locator('.cart-line.selected').waitFor()
    await page.keyboard.press('Escape')
    await search().fill('')
    // Shift+Tab moves the focus back, towards the member card, and starts no cart navigation.
    await search().focus()
    await page.keyboard.press('Shift+Tab')
    assert.equal(await page.locator('.cart-line.selected').count(), 0)
    assert.equal(
      await search().evaluate(el => Boolean(el.compareDocumentPosition(document.activeElement) & Node.DOCUMENT_POSITION_PRECEDING)),
      true,
      'the focus lies before the search field',
    )
    await search().focus()

    await scanKeys(page, '1*8993012')
    await page.locator('[data-test="unit-dialog"]').waitFor()
    const active = page.locator('[data-test="unit-option"].v-list-item--active')
    assert.match(await active.innerText(), /BOX/)
    await page.keyboard.press('Enter')
    await until(async () => (await lines().count()) === 2, 'the box in the cart')
    assert.match((await lineTexts())[1], /Air Mineral.*BOX.*Rp 33\.000 = Rp 33\.000/)
    assert.deepEqual(await qtys(), ['1', '1'])

    // The member card is a control like the others: in the Tab order, opened by Enter.
    const card = page.locator('[data-test="member-field"]')
    assert.equal(await card.getAttribute('tabindex'), '0')
    await card.focus()
    await page.keyboard.press('Enter')
    await page.locator('[data-test="member-picker-search"]').waitFor()

    // So are the points buttons of the chosen member: Tab from the card
    // reaches them (past the button that drops the member), Enter and Space press them.
    await pickMemberAtCounter(page, 'Ani', 'Ani Lestari')
    const focused = () => page.evaluate(() => document.activeElement?.dataset?.test ?? document.activeElement?.tagName)
    await card.focus()
    const reached = []
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Tab')
      reached.push(await focused())
    }
    assert.deepEqual(reached, ['member-clear', 'pakai-point', 'tukar-hadiah'])
    await page.keyboard.press('Space')
    await page.locator('[data-test="tukar-dialog"]').waitFor()
    // On a busy machine an Escape pressed while the dialog is still opening
    // can come before it listens: press again until it has closed.
    const tukar = page.locator('[data-test="tukar-dialog"]')
    for (let tries = 1; ; tries++) {
      await page.keyboard.press('Escape')
      try {
        await tukar.waitFor({ state: 'hidden', timeout: 10000 })
        break
      } catch (e) {
        if (tries === 3) throw e
      }
    }
    // Digits typed by hand a while before do not turn its Enter into a scan.
    await page.locator('[data-test="pakai-point"]').focus()
    await page.keyboard.type('123', { delay: 120 })
    await new Promise(r => setTimeout(r, 200))
    await page.keyboard.press('Enter')
    await page.locator('[data-test="redeem-dialog"]').waitFor()
    await page.locator('[data-test="redeem-dialog"]').getByRole('button', { name: 'Batal' }).click()
  })

  // The water's box barcode opens the unit dialog on the box; the tea's
  // barcode, scanned next (while the water's units are still on their way,
  // at once, or once the dialog shows), is no choice of unit: it reaches the
  // cart after the unit chosen by hand. Keys typed by hand while the units
  // load act on the dialog once it opens.
  for (const [when, moment, keys, water] of [
    ['while its units load, and acts on the arrow and Enter typed meanwhile', 'loading', ['ArrowUp', 'Enter'], 'PCS'],
    ['as the dialog opens', 'at once', ['Enter'], 'BOX'],
    ['while the dialog is open', 'open', ['Enter'], 'BOX'],
  ]) {
    it(`keeps a scan made ${when}, and adds it after the unit chosen`, async () => {
      await openCounter()
      while ((await lines().count()) > 0) {
        const count = await lines().count()
        await page.locator('[data-test="remove"]').first().click()
        await until(async () => (await lines().count()) < count, 'a line removed')
      }
      const dialog = page.locator('[data-test="unit-dialog"]')
      // The units' answer held until the second scan is made.
      let asked
      const unitsAsked = new Promise(resolve => (asked = resolve))
      let release
      const released = new Promise(resolve => (release = resolve))
      const route = async r => {
        asked()
        if (moment === 'loading') await released
        await r.continue()
      }
      await page.route('**/ipc/db_get_product_units', route)
      try {
        await search().focus()
        await scanKeys(page, '1*8993012')
        if (moment === 'loading') await unitsAsked
        if (moment === 'open') await dialog.waitFor()
        await scanKeys(page, '1*8991001')
        if (moment === 'loading') {
          // An arrow is never a scanner's: the Enter after it is a choice of unit.
          for (const key of keys) await page.keyboard.press(key)
          assert.equal(await dialog.isVisible(), false, 'the units are still on their way')
          release()
        } else {
          await dialog.waitFor()
          const active = page.locator('[data-test="unit-option"].v-list-item--active')
          assert.match(await active.innerText(), /BOX/, 'the scan moved no highlight')
          for (const key of keys) await page.keyboard.press(key)
        }
        await until(async () => (await lines().count()) === 2, 'the water and the tea in the cart', 15000)
      } finally {
        release()
        await page.unroute('**/ipc/db_get_product_units', route)
      }
      const texts = await lineTexts()
      assert.match(texts[0], new RegExp(`Air Mineral.*${water}`))
      assert.match(texts[1], /Teh Celup/)
      assert.deepEqual(await qtys(), ['1', '1'])
      await dialog.waitFor({ state: 'hidden' })
    })
  }

  it('prints the time from a scan\'s Enter to the unit dialog', async () => {
    await openCounter()
    // From the Enter's own time stamp to the first frame after the dialog shows.
    await page.evaluate(() => {
      window.__dialogTimes = []
      let enterAt = null
      const shown = () => (document.querySelector('[data-test="unit-dialog"]')?.getClientRects().length ?? 0) > 0
      window.addEventListener('keydown', e => e.key === 'Enter' && !shown() && (enterAt = e.timeStamp), true)
      new MutationObserver(() => {
        if (enterAt === null || !shown()) return
        const at = enterAt
        enterAt = null
        requestAnimationFrame(() => window.__dialogTimes.push(performance.now() - at))
      }).observe(document.body, { subtree: true, childList: true, attributes: true })
    })
    const dialog = page.locator('[data-test="unit-dialog"]')
    for (let i = 0; i < 10; i++) {
      await scanKeys(page, '1*8993001')
      await dialog.waitFor()
      await page.keyboard.press('Enter')
      await dialog.waitFor({ state: 'hidden' })
    }
    const times = await page.evaluate(() => window.__dialogTimes)
    assert.equal(times.length, 10, 'every scan opened the dialog')
    printScanTimes('Chromium (Enter event to the next frame)', times)
  })
})
