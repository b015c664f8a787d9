// Loyalty points in a browser: an Admin saves the point settings, keeps the
// reward catalogue (add, edit, switch, delete) and pages a member's point
// history; a Kasir sees only the reward exchange of the point screens and
// exchanges a reward for a member's points.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, memberWithPoints, signInThroughBridge, signOut, startSignedIn, until } from './support.mjs'

let session
let page
let program

const MEMBER = 'Ani Lestari'
const SALES = 16 // each earns 10 points at the seeded 10,000 rupiah a point

before(async () => {
  session = await startSignedIn({ viewport: { width: 1366, height: 900 } })
  ;({ page, program } = session)
  await addKasir(page)
  const { earned } = await memberWithPoints(page, MEMBER, SALES)
  assert.deepEqual(earned, Array(SALES).fill(10))
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const field = label => page.getByLabel(label, { exact: true })
const dialog = title => page.locator('.v-overlay--active .v-card').filter({ hasText: title })
const waitForPath = path => page.waitForFunction(want => window.location.pathname === want, path)

async function notice(text) {
  await page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
}

async function chooseMember(text) {
  const search = page.locator('[data-test="member-search"] input')
  await search.click()
  await search.pressSequentially(text, { delay: 40 })
  await page.locator('[data-test="member-result"]').filter({ hasText: MEMBER }).click()
}

describe('loyalty points', () => {
  it('lets an Admin save the point settings', async () => {
    await page.goto(program.origin + '/point/setting')
    await field('Nominal per Point (Rp)').waitFor()
    assert.equal(await field('Nominal per Point (Rp)').inputValue(), '10.000')
    await field('Nominal per Point (Rp)').fill('5000')
    await field('Expired setelah (hari)').fill('0')
    await page.locator('[data-test="expiry-note"]').filter({ hasText: 'tidak pernah kadaluarsa' }).waitFor()
    await button('Simpan Setting').click()
    await notice('Setting point berhasil disimpan!')

    await page.reload()
    await field('Nominal per Point (Rp)').waitFor()
    assert.equal(await field('Nominal per Point (Rp)').inputValue(), '5.000')
    assert.equal(await field('Expired setelah (hari)').inputValue(), '0')
  })

  it('lets an Admin keep the reward catalogue', async () => {
    const rows = page.locator('[data-test="hadiah-row"]')
    const row = name => rows.filter({ has: page.locator('.list-table__cell', { hasText: new RegExp(`^${name}$`) }) })
    // The list keeps a row it no longer shows hidden, for the next one; the
    // names shown are read in the order they stand on the screen.
    const namesShown = () =>
      rows.evaluateAll(els =>
        els
          .filter(el => el.checkVisibility({ visibilityProperty: true }))
          .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
          .map(el => el.querySelector('.list-table__cell:nth-child(2)').textContent.trim()),
      )
    await page.goto(program.origin + '/point/hadiah')
    await page.getByText('Belum ada hadiah terdaftar').waitFor()

    const add = async (nama, harga, stok) => {
      await button('Tambah Hadiah').first().click()
      const form = dialog('Tambah Hadiah Baru')
      await form.waitFor()
      await field('Nama Hadiah *').fill(nama)
      await field('Harga Point *').fill(String(harga))
      await field('Stok').fill(String(stok))
      await form.getByRole('button', { name: 'Tambah Hadiah', exact: true }).click()
      await notice('Hadiah berhasil ditambahkan')
      await row(nama).waitFor()
    }
    await add('Payung', 40, 1)
    await add('Gelas', 25, -1)
    assert.deepEqual(await namesShown(), ['Gelas', 'Payung'])
    assert.match(await row('Gelas').textContent(), /25 pt\s*Unlimited/)
    assert.match(await row('Payung').textContent(), /40 pt\s*1 pcs/)

    await row('Gelas').getByRole('button', { name: 'Edit' }).click()
    await dialog('Edit Hadiah').waitFor()
    assert.equal(await field('Nama Hadiah *').inputValue(), 'Gelas')
    await field('Harga Point *').fill('30')
    await button('Simpan Perubahan').click()
    await notice('Hadiah berhasil diperbarui')
    await until(async () => /30 pt/.test(await row('Gelas').textContent()), 'the new price of Gelas')

    const status = row('Payung').locator('[data-test="hadiah-status"] input')
    await status.click()
    await notice('Hadiah dinonaktifkan')
    assert.equal(await status.isChecked(), false)
    await status.click()
    await notice('Hadiah diaktifkan')
    assert.equal(await status.isChecked(), true)

    await row('Gelas').getByRole('button', { name: 'Hapus' }).click()
    await dialog('Konfirmasi Hapus').waitFor()
    await button('Ya, Hapus').click()
    await notice('Hadiah "Gelas" berhasil dihapus')
    await until(async () => (await namesShown()).join() === 'Payung', 'Gelas gone from the table')
  })

  it("lets an Admin page a member's point history", async () => {
    await page.goto(program.origin + '/point/riwayat')
    await page.getByText('Pilih member untuk melihat riwayat point').waitFor()
    await chooseMember('ani')
    await page.locator('[data-test="jumlah-log"]').filter({ hasText: String(SALES) }).waitFor()
    assert.equal((await page.locator('[data-test="saldo-aktif"]').textContent()).trim(), '160')
    const entries = page.locator('[data-test="riwayat-row"]')
    await until(async () => (await entries.count()) === 15, 'the first page of 15 rows')
    assert.match(await entries.first().textContent(), /Point dari pembelian[\s\S]*\+10 pt[\s\S]*Saldo: 160 pt/)
    await page.locator('[data-test="riwayat-pages"]').getByRole('button', { name: '2', exact: false }).last().click()
    await until(async () => (await entries.count()) === 1, 'the second page with the oldest row')
    assert.match(await entries.first().textContent(), /Saldo: 10 pt/)
  })

  it('shows a Kasir only the reward exchange and lets the Kasir exchange a reward', async () => {
    await signOut(page)
    await signInThroughBridge(page, KASIR)
    await page.goto(program.origin + '/point/tukar-hadiah')
    await page.getByText('Pilih member untuk melihat hadiah yang bisa ditukar').waitFor()
    assert.equal(await page.locator('[data-nav-link="point-tukar-hadiah"]').count(), 1)
    for (const name of ['point-setting', 'point-hadiah', 'point-riwayat']) {
      assert.equal(await page.locator(`[data-nav-link="${name}"]`).count(), 0, name)
    }
    for (const path of ['/point/setting', '/point/hadiah', '/point/riwayat']) {
      await page.goto(program.origin + path)
      await waitForPath('/not-authorized')
    }

    await page.goto(program.origin + '/point/tukar-hadiah')
    await chooseMember('ani')
    const saldo = page.locator('[data-test="tukar-saldo"]')
    await saldo.filter({ hasText: '160' }).waitFor()
    const card = page.locator('[data-test="reward-card"]').filter({ hasText: 'Payung' })
    await card.getByRole('button', { name: 'Tukar Sekarang' }).click()
    const confirm = dialog('Konfirmasi Penukaran')
    await confirm.waitFor()
    assert.match(await confirm.textContent(), /Saldo setelah:\s*120 pt/)
    await button('Ya, Tukar Sekarang').click()
    await notice('Hadiah "Payung" berhasil ditukar!')
    await saldo.filter({ hasText: '120' }).waitFor()
    await card.filter({ hasText: 'Habis' }).waitFor()
    assert.equal(await card.getByRole('button', { name: 'Tidak Bisa Tukar' }).isDisabled(), true)
  })
})
