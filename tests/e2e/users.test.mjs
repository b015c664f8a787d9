// Accounts in a browser: the first-run wizard to the dashboard, an Admin
// adding a Kasir, signing in as each, a wrong password, and the forgotten
// Admin password replaced with the recovery key kept at setup.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { sessionForTheTests, signOut, startWithPage, until } from './support.mjs'

let program
let page
sessionForTheTests(startWithPage, session => ({ program, page } = session))

const waitForPath = (page, path) => page.waitForFunction(p => window.location.pathname === p, path)
const field = label => page.getByLabel(label, { exact: true })
const button = name => page.getByRole('button', { name, exact: true })

async function signIn(identifier, password) {
  await page.goto(program.origin + '/login')
  await field('Email atau Username').fill(identifier)
  await field('Password').fill(password)
  await button('Login').click()
}

const ADMIN_PASSWORD = 'Rahasia123!'
const KASIR_PASSWORD = 'kasir-sandi-1'
let recoveryKey

// The key as the box shows it: its text, checked to be drawn 2 pixels apart.
async function shownKey() {
  const key = page.locator('[data-test="recovery-key"]')
  await key.waitFor()
  assert.equal(await key.evaluate(el => getComputedStyle(el).letterSpacing), '2px')
  return (await key.textContent()).trim()
}

describe('accounts in the browser', () => {
  it('runs the first-run wizard to the dashboard and shows the recovery key once', async () => {
    await page.goto(program.origin + '/')
    await waitForPath(page, '/setup')
    await field('Nama toko').fill('Toko Uji')
    await button('Lanjut').click()

    await field('Nama lengkap admin').fill('Admin <b>Uji</b>')
    await field('Username').fill('ad')
    await field('Password (min. 8 karakter)').fill(ADMIN_PASSWORD)
    await field('Ulangi password').fill(ADMIN_PASSWORD + 'x')
    await button('Buat Akun & Lanjut').click()
    await page.getByText('3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)').waitFor()
    await page.getByText('Konfirmasi password tidak sama').waitFor()

    await field('Username').fill('admin')
    await field('Ulangi password').fill(ADMIN_PASSWORD)
    await button('Buat Akun & Lanjut').click()

    recoveryKey = await shownKey()
    assert.match(recoveryKey, /^[0-9A-Z]{4}(-[0-9A-Z]{4}){5}$/)
    // A typed name is shown as text.
    assert.equal(await page.locator('strong', { hasText: 'Admin <b>Uji</b>' }).count(), 1)
    assert.equal(await button('Masuk ke Aplikasi').isDisabled(), true)
    await page.getByLabel('Saya sudah menyimpan recovery key ini di tempat aman').check()
    await button('Masuk ke Aplikasi').click()
    await waitForPath(page, '/dashboards/ecommerce')

    // Setup is done: the wizard is not reachable again.
    await page.goto(program.origin + '/setup')
    await page.waitForFunction(() => window.location.pathname !== '/setup')
  })

  it('lets the Admin add a Kasir', async () => {
    await page.goto(program.origin + '/master/user')
    await page.locator('[data-test="user-row"]').first().waitFor()
    await button('Tambah User').click()
    await field('Nama').fill('Kasir Satu')
    await field('Password (min. 8 karakter)').fill(KASIR_PASSWORD)
    await button('Simpan').click()
    // Neither a user name nor an e-mail: the page answers itself.
    await page.getByText('Isi username atau email').waitFor()
    await field('Username').fill('kasir1')
    await button('Simpan').click()
    await page.getByText('User ditambahkan').waitFor()
    const row = page.locator('[data-test="user-row"]', { hasText: 'kasir1' })
    await row.waitFor()
    assert.match(await row.textContent(), /Kasir/)
    assert.match(await row.textContent(), /Aktif/)
    // The Admin's own row carries the chip and cannot be removed.
    const own = page.locator('[data-test="user-row"]', { hasText: 'Anda' })
    assert.equal(await own.getByRole('button', { name: 'Hapus' }).isDisabled(), true)
  })

  it('gives the Admin a new recovery key in place of the one kept at setup', async () => {
    await button('Buat Ulang Recovery Key').click()
    await field('Password Anda').fill(ADMIN_PASSWORD)
    await button('Buat').click()
    const renewed = await shownKey()
    assert.notEqual(renewed, recoveryKey)
    recoveryKey = renewed
    await page.getByLabel('Saya sudah menyimpan recovery key ini di tempat aman').check()
    await button('Selesai').click()
    await page.locator('[data-test="recovery-key"]').waitFor({ state: 'detached' })
  })

  it('shows the refusal of a wrong password and lands a Kasir on the cashier screen', async () => {
    await signOut(page)
    await signIn('kasir1', 'salah-sekali')
    await page.getByText('Email/username atau password salah').waitFor()
    assert.equal(new URL(page.url()).pathname, '/login')

    await field('Password').fill(KASIR_PASSWORD)
    await button('Login').click()
    await waitForPath(page, '/penjualan/kasir')
    await page.goto(program.origin + '/master/user')
    await waitForPath(page, '/not-authorized')
  })

  it('replaces a forgotten Admin password with the recovery key', async () => {
    await signOut(page)
    await page.goto(program.origin + '/forgot-password')
    await field('Email atau username admin').fill(' admin ')
    await field('Recovery key').fill(recoveryKey.toLowerCase().replaceAll('-', ''))
    await field('Password baru (min. 8 karakter)').fill('SandiBaru123')
    await field('Ulangi password baru').fill('SandiBaru123')
    await button('Atur Ulang Password').click()
    await page.getByText('Password berhasil diatur ulang.', { exact: false }).waitFor()
    const newKey = await shownKey()
    assert.notEqual(newKey, recoveryKey)
    const toLogin = page.locator('.v-btn', { hasText: 'Ke halaman login' })
    assert.match(await toLogin.getAttribute('class'), /v-btn--disabled/)
    await page.getByLabel('Saya sudah menyimpan recovery key ini di tempat aman').check()
    await toLogin.click()
    await waitForPath(page, '/login')

    await signIn('admin', ADMIN_PASSWORD)
    await page.getByText('Email/username atau password salah').waitFor()
    await signIn('admin', 'SandiBaru123')
    await waitForPath(page, '/dashboards/ecommerce')
  })

  it('follows each link of the sign-in screens at the first click, with the empty field focused', async () => {
    await signOut(page)
    const links = [
      ['/login', 'Email atau Username', 'Lupa password?', '/forgot-password'],
      ['/forgot-password', 'Email atau username admin', 'Kembali ke login', '/login'],
    ]
    for (const [from, label, link, to] of links) {
      await page.goto(program.origin + from)
      const identifier = field(label)
      // The field takes the focus once it is laid out, a moment after it shows.
      await until(() => identifier.evaluate(el => el === document.activeElement), `the focus in the field of ${from}`)
      assert.equal(await identifier.inputValue(), '')
      await page.getByRole('link', { name: link }).click()
      await waitForPath(page, to)
    }
  })
})
