// The dialogs an owner works through by the keyboard, as a desktop program's
// are: the restore's file dialog, password prompt and confirmation each give
// the focus back to "Pulihkan dari File..." and close on Escape; the busy row
// of the backup list spins on its own button; the shop-settings dialog closes
// on Escape; the debt payment dialog opens on its amount and Enter records
// it; the save dialog's proposed name is replaced by what is typed; and the
// rows of the sales list are reached by Tab and opened by Enter.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { describe, it } from 'node:test'
import { callAsSignedIn, recordNotices, sessionForTheTests, signedInId, startSignedIn, until } from './support.mjs'
import { busyShop } from './sales_of_today.mjs'

let program
let page
sessionForTheTests(() => startSignedIn({ viewport: { width: 1366, height: 768 } }), session => ({ program, page } = session))

const BACKUP_PASSWORD = 'sandi-backup-uji'

// Whether the element the locator finds has the focus.
const hasFocus = locator => locator.evaluate(el => el === document.activeElement || el.contains(document.activeElement))
const focusOn = (locator, what) => until(() => hasFocus(locator), what, 10000)
// The dialog around a card: its content box takes the focus when nothing inside has it.
const dialogOf = card => card.locator('xpath=ancestor::div[contains(concat(" ", @class, " "), " v-overlay__content ")][1]')

// The name of what has the focus, for a failure to tell.
const focusedName = () =>
  page.evaluate(() => {
    const el = document.activeElement
    return `${el?.tagName} ${(el?.innerText || el?.getAttribute('aria-label') || el?.value || '').trim().slice(0, 40)}`
  })

describe('the restore by the keyboard', () => {
  it('gives the focus back to "Pulihkan dari File..." after the file dialog, the password prompt and the confirmation, each closed by Escape', async () => {
    const info = await callAsSignedIn(page, 'db_backup_pack', {
      actorId: await signedInId(page),
      destDir: null,
      withMedia: false,
      password: BACKUP_PASSWORD,
      useSavedPassword: false,
    })
    const path = join(program.dataDir, 'backups', info.name)
    const restores = []
    page.on('request', r => r.url().endsWith('/ipc/db_restore_backup') && restores.push(r))

    await page.goto(program.origin + '/settings/backup')
    const button = page.getByRole('button', { name: 'Pulihkan dari File...' })
    await button.waitFor()
    const picker = page.locator('[data-orven-path-dialog="open"]')
    const prompt = page.locator('[data-test="backup-password-prompt"]')
    const confirm = page.locator('[data-test="backup-confirm"]')
    const backOnButton = async what => {
      await focusOn(button, `the focus back on "Pulihkan dari File..." after ${what} (on ${await focusedName()})`)
    }
    // Enter on the button, the backup's path typed into the file dialog.
    const pickTheBackup = async () => {
      await page.keyboard.press('Enter')
      await picker.waitFor()
      await page.keyboard.type(path)
      await page.keyboard.press('Enter')
      await prompt.waitFor()
      await focusOn(dialogOf(prompt), 'the focus in the password prompt')
    }
    // ...then the password typed in the prompt, and Enter.
    const toTheConfirmation = async () => {
      await pickTheBackup()
      await page.keyboard.type(BACKUP_PASSWORD)
      await page.keyboard.press('Enter')
      await confirm.getByText('Pulihkan dari backup ini?').waitFor({ timeout: 30000 })
      await focusOn(dialogOf(confirm), 'the focus in the confirmation')
    }

    await button.focus()
    await page.keyboard.press('Enter')
    await picker.waitFor()
    await page.keyboard.press('Escape')
    await picker.waitFor({ state: 'detached' })
    await backOnButton('the file dialog')

    await pickTheBackup()
    await page.keyboard.press('Escape')
    await prompt.waitFor({ state: 'hidden' })
    await backOnButton('the password prompt')

    await toTheConfirmation()
    await page.keyboard.press('Escape')
    await confirm.waitFor({ state: 'hidden' })
    await backOnButton('the confirmation closed by Escape')

    // Its "Batal", reached by Tab and pressed by Enter, does the same.
    await toTheConfirmation()
    const cancel = confirm.getByRole('button', { name: 'Batal' })
    for (let i = 0; i < 4 && !(await hasFocus(cancel)); i++) await page.keyboard.press('Tab')
    assert.ok(await hasFocus(cancel), `Tab reaches "Batal" (on ${await focusedName()})`)
    await page.keyboard.press('Enter')
    await confirm.waitFor({ state: 'hidden' })
    await backOnButton('"Batal" of the confirmation')

    assert.equal(restores.length, 0, 'nothing was restored')
  })

  it("spins on the busy row's own button while the list restores from it", async () => {
    await page.goto(program.origin + '/settings/backup')
    const rows = page.locator('[data-test="backup-row"]')
    await rows.first().waitFor()
    let release
    const held = new Promise(r => (release = r))
    await page.route('**/ipc/db_inspect_backup', async route => {
      await held
      await route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Uji: ditahan') })
    })
    try {
      const notices = await recordNotices(page)
      const own = rows.first().locator('[data-test="backup-row-restore"]')
      await own.click()
      await until(async () => /\bv-btn--loading\b/.test(await own.getAttribute('class')), "the spinner on the row's button")
      const fileButton = page.getByRole('button', { name: 'Pulihkan dari File...' })
      assert.doesNotMatch(await fileButton.getAttribute('class'), /\bv-btn--loading\b/)
      assert.equal(await fileButton.isDisabled(), true, 'the file button waits')
      release()
      await notices.waitFor('Uji: ditahan', 10000)
      await until(async () => !/\bv-btn--loading\b/.test(await own.getAttribute('class')), 'the spinner gone')
      assert.equal(await fileButton.isDisabled(), false)
    } finally {
      release()
      await page.unroute('**/ipc/db_inspect_backup')
    }
  })
})

describe('dialogs and lists by the keyboard', () => {
  let seeded = false
  const seed = async () => {
    if (!seeded) await busyShop(program, page)
    seeded = true
  }

  it('closes the shop-settings dialog and its delete question on Escape', async () => {
    await page.goto(program.origin + '/settings')
    const row = page.locator('[data-test="setting-row"]').first()
    await row.waitFor()
    await row.locator('[data-test="edit"]').click()
    const form = page.locator('[data-test="setting-form"]')
    await form.getByText('Edit Setting').waitFor()
    await page.keyboard.press('Escape')
    await form.waitFor({ state: 'hidden' })
    await row.locator('[data-test="delete"]').click()
    const question = page.locator('.v-overlay--active').getByText('Hapus Setting?')
    await question.waitFor()
    await page.keyboard.press('Escape')
    await question.waitFor({ state: 'hidden' })
    assert.equal(await page.locator('[data-test="setting-row"]').count(), 1, 'nothing was deleted')
  })

  it('opens the debt payment on its amount, the proposal replaced by typing, and records it on Enter', async () => {
    await seed()
    await page.goto(program.origin + '/keuangan/hutang')
    const pay = page.locator('[data-test="tagihan-table"] tbody tr').first().getByRole('button', { name: 'Bayar' })
    await pay.waitFor()
    await pay.focus()
    await page.keyboard.press('Enter')
    const amount = page.locator('[data-test="tagihan-detail"]').getByLabel('Jumlah bayar')
    await amount.waitFor()
    await focusOn(amount, 'the focus on the amount')
    assert.notEqual(await amount.inputValue(), '', 'the rest of the bill is proposed')
    await page.keyboard.type('12345')
    assert.equal(await amount.inputValue(), '12.345')
    const paid = page.waitForRequest(r => r.url().endsWith('/ipc/db_bayar_tagihan'))
    await page.keyboard.press('Enter')
    assert.equal(JSON.parse((await paid).postData()).jumlah, 12345)
    await page.locator('[data-test="cicilan-row"]').filter({ hasText: 'Rp 12.345' }).waitFor()
  })

  it("selects the save dialog's proposed file name, so that typed letters replace it", async () => {
    await seed()
    await page.goto(program.origin + '/laporan/biaya')
    const exportButton = page.locator('[data-test="export-csv"]')
    await page.locator('.layout-page-content').getByText('Rp 987.654').first().waitFor()
    await exportButton.focus()
    await page.keyboard.press('Enter')
    const input = page.locator('[data-orven-path-dialog="save"] input[name="path"]')
    await input.waitFor()
    const proposed = await input.evaluate(el => ({ value: el.value, from: el.selectionStart, to: el.selectionEnd }))
    assert.match(proposed.value, /^laporan-biaya-\d{4}-\d{2}-\d{2}_\d{4}-\d{2}-\d{2}\.csv$/)
    assert.deepEqual([proposed.from, proposed.to], [0, proposed.value.length])
    await page.keyboard.type('supplier.csv')
    assert.equal(await input.inputValue(), 'supplier.csv')
    await page.keyboard.press('Escape')
    await focusOn(exportButton, 'the focus back on "Export CSV"')
  })

  it('reaches the rows of the sales list by Tab and opens one by Enter, as a click does', async () => {
    await seed()
    await page.goto(program.origin + '/penjualan')
    const refresh = page.locator('[data-test="riwayat-refresh"]')
    await page.locator('[data-test="riwayat-row"]').first().waitFor()
    await refresh.focus()
    let reached = null
    for (let i = 0; i < 12 && !reached; i++) {
      await page.keyboard.press('Tab')
      reached = await page.evaluate(() => (document.activeElement?.dataset.test === 'riwayat-row' ? document.activeElement.innerText : null))
    }
    assert.ok(reached, `Tab reaches a row of the list (on ${await focusedName()})`)
    const invoice = reached.match(/#(INV-\S+)/)[1]
    await page.keyboard.press('Enter')
    const dialog = page.locator('.v-overlay--active')
    await dialog.getByRole('button', { name: 'Cetak ulang' }).waitFor()
    assert.ok((await dialog.innerText()).includes(invoice), `the dialog of ${invoice}`)
  })
})
