// Figures typed as a shop owner types them ("5.000" is five thousand) in the
// real screens, each stored as its rupiah figure or refused at the field with
// nothing saved; the counter's payment typed at once after End on a page
// slowed four times, at the counter and in an edit opened from the sales
// list; and dialogs opened by the keyboard giving the focus back to their
// opener when they close.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { callAsSignedIn, chooseItem, productMaker, runSql, signedInId, startSignedIn, until } from './support.mjs'

let session
let program
let page

const sql = query => runSql(program, query)
const field = label => page.getByLabel(label, { exact: true })
const button = name => page.getByRole('button', { name, exact: true })
const search = () => page.locator('[data-test="kasir-search"] input')
const amount = () => page.locator('[data-test="payment-amount"] input')
const focused = locator => locator.evaluate(el => el === document.activeElement)

before(async () => {
  session = await startSignedIn({ viewport: { width: 1366, height: 768 } })
  ;({ program, page } = session)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  // Two scans make a sale of Rp 24.500.
  await addProduct({
    kode_produk: 'KOPI-01',
    nama_produk: 'Kopi Bubuk',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8995001', harga_beli: 9000, harga_jual: 12250, konversi: 1, diskon: null }],
    stok_awal: 500,
  })
  // A purchase of Rp 200.000 bought on credit: a debt to pay.
  const call = (name, args) => callAsSignedIn(page, name, args)
  const actorId = await signedInId(page)
  await call('db_create_supplier', { actorId, data: { nama: 'CV Sentosa', alamat: null, telepon: '0812345' } })
  const [supplier] = await call('db_search_supplier', { search: 'Sentosa' })
  const [produk] = sql("SELECT id_produk FROM data_produk WHERE kode_produk = 'KOPI-01'")
  const line = { id_produk: Number(produk), nama_produk: 'Kopi Bubuk', id_satuan: pcs, nama_satuan: 'PCS', konversi: 1, qty: 20, harga_beli: 10000, harga_jual: 12250, subtotal: 200000, id_produk_satuan: null }
  await call('db_insert_pembelian', { actorId, idSupplier: supplier.id_supplier, noFaktur: 'PBL/HUTANG/0001', diskon: 0, bayar: 0, jatuhTempo: '2030-06-30', items: [line] })
})
after(async () => {
  await session?.stop()
})

// Types `text` by keys into the focused field, as a person does.
const typeKeys = (text, delay = 30) => page.keyboard.type(text, { delay })

// Each text as typed: the whole-rupiah figure it stands for, or null when the
// field refuses it.
const TYPED = [
  ['3.500', 3500],
  ['5.000', 5000],
  ['150.000', 150000],
  ['12', 12],
  ['1.5', null],
]

describe('figures typed with the page own grouping', () => {
  it('the product form stores each price as typed, or refuses it with nothing saved', async () => {
    for (const [i, [typed, rupiah]] of TYPED.entries()) {
      const nama = `Figur ${i}`
      await page.goto(program.origin + '/master/produk/tambah')
      await until(async () => /^PRD-\d{6}$/.test(await field('Kode Produk *').inputValue()), 'a generated code', 20000)
      await field('Nama Produk *').fill(nama)
      await chooseItem(page, field('Kategori *'), 'Umum')
      await field('Harga Beli (Rp)').first().click()
      await typeKeys('1.000')
      await field('Harga Jual (Rp) *').first().click()
      await typeKeys(typed)
      assert.equal(await field('Harga Jual (Rp) *').first().inputValue(), typed)
      await button('Simpan Produk').click()
      if (rupiah === null) {
        await page.getByText('Angka tidak valid').first().waitFor()
        await new Promise(r => setTimeout(r, 300))
        assert.deepEqual(sql(`SELECT COUNT(*) FROM data_produk WHERE nama_produk = '${nama}'`), ['0'], typed)
      } else {
        await page.locator('.v-snackbar').filter({ hasText: 'Produk ditambahkan' }).waitFor()
        assert.deepEqual(
          sql(`SELECT s.harga_beli, s.harga_jual FROM data_produk_satuan s JOIN data_produk p USING (id_produk) WHERE p.nama_produk = '${nama}'`),
          [`1000|${rupiah}`],
          typed,
        )
      }
    }
  })

  it('the expense form stores each amount as typed, or refuses it with nothing saved', async () => {
    await page.goto(program.origin + '/laporan/biaya')
    for (const [typed, rupiah] of TYPED) {
      const keterangan = `Biaya ${typed}`
      await page.locator('[data-test="tambah-biaya"]').click()
      const form = page.locator('[data-test="biaya-form"]')
      await form.waitFor()
      await form.getByLabel('Keterangan', { exact: true }).fill(keterangan)
      await form.getByLabel('Jumlah (Rp)', { exact: true }).click()
      await typeKeys(typed)
      await form.getByRole('button', { name: 'Simpan' }).click()
      if (rupiah === null) {
        await form.getByText('Angka tidak valid').waitFor()
        assert.deepEqual(sql(`SELECT COUNT(*) FROM pengeluaran WHERE deskripsi = '${keterangan}'`), ['0'])
        await form.getByRole('button', { name: 'Batal' }).click()
        await form.waitFor({ state: 'hidden' })
      } else {
        await page.locator('.v-snackbar').filter({ hasText: 'Biaya disimpan' }).waitFor()
        await form.waitFor({ state: 'hidden' })
        assert.deepEqual(sql(`SELECT nominal FROM pengeluaran WHERE deskripsi = '${keterangan}'`), [String(rupiah)])
      }
    }
  })

  it('the supplier-debt payment records "164.000" as typed', async () => {
    await page.goto(program.origin + '/keuangan/hutang')
    const pay = page.locator('[data-test="tagihan-table"] tbody tr').first().getByRole('button', { name: 'Bayar' })
    await pay.click()
    const detail = page.locator('[data-test="tagihan-detail"]')
    await until(() => focused(detail.getByLabel('Jumlah bayar')), 'the amount, its proposal selected')
    await typeKeys('1.5')
    await page.keyboard.press('Enter')
    await detail.getByText('Angka tidak valid').waitFor()
    await detail.locator('[data-test="dialog-error"]').filter({ hasText: 'Perbaiki angka yang ditandai merah' }).waitFor()
    assert.deepEqual(sql("SELECT COUNT(*) FROM pembayaran_kredit WHERE jenis = 'hutang'"), ['0'])
    await page.keyboard.press('Control+A')
    await typeKeys('164.000')
    await page.keyboard.press('Enter')
    await page.locator('.v-snackbar').filter({ hasText: 'Pembayaran dicatat' }).waitFor()
    assert.deepEqual(sql("SELECT jumlah FROM pembayaran_kredit WHERE jenis = 'hutang'"), ['164000'])
  })
})

// Two items at the counter, each picked from the search by Enter: a sale of
// Rp 24.500 in the cart. (Typed by hand, not at a scanner's pace, so the
// test does not hang on how fast a loaded machine delivers the keys.)
async function scanTwo() {
  await page.waitForLoadState('networkidle')
  await until(() => focused(search()), 'the search field to take the focus')
  for (let i = 0; i < 2; i++) {
    await page.keyboard.type('8995001', { delay: 60 })
    await page.locator('[data-test="search-result"]').filter({ hasText: 'Kopi Bubuk' }).first().waitFor()
    await page.keyboard.press('Enter')
    await until(
      async () => (await page.locator('[data-test="cart-line-qty"]').first().textContent().catch(() => '')).trim() === String(i + 1),
      `item ${i + 1}`,
    )
    await until(async () => (await search().inputValue()) === '' && (await focused(search())), `item ${i + 1}: the search field ready`)
  }
}

const lastSale = () => sql('SELECT id_penjualan, total_harga, bayar FROM penjualan ORDER BY rowid DESC LIMIT 1')[0].split('|')

describe('the payment typed at once', () => {
  it('reads "50.000" as fifty thousand and gives the change on it', async () => {
    await page.goto(program.origin + '/penjualan/kasir')
    await scanTwo()
    await page.keyboard.press('End')
    await typeKeys('50.000')
    await page.locator('[data-test="kembalian"]').filter({ hasText: 'KEMBALIAN Rp 25.500' }).waitFor()
    await page.keyboard.press('Enter')
    await until(async () => (await page.locator('[data-test="payment-dialog"]').count()) === 0 || !(await page.locator('[data-test="payment-dialog"]').isVisible()), 'the posting')
    await until(() => lastSale()[2] === '50000', 'the sale paid with 50.000')
  })

  it('keeps every key typed right after End, six times on a page slowed four times', async () => {
    const cdp = await page.context().newCDPSession(page)
    for (let run = 1; run <= 6; run++) {
      await page.goto(program.origin + '/penjualan/kasir')
      await scanTwo()
      const before = lastSale()[0]
      const paid = `${run}50000`
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 })
      try {
        // End, the amount and Enter at 40 ms a key, with no wait between.
        await page.keyboard.press('End')
        await page.keyboard.type(paid, { delay: 40 })
        await page.keyboard.press('Enter')
        await until(() => lastSale()[0] !== before, `run ${run}: the sale posted`, 15000)
      } finally {
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 })
      }
      assert.deepEqual(lastSale().slice(1), ['24500', paid], `run ${run}`)
      await until(async () => (await search().inputValue()) === '', `run ${run}: the search field left empty`)
    }
  })

  it('pays an edit opened from the sales list at once with the amount typed', async () => {
    const cdp = await page.context().newCDPSession(page)
    for (let run = 1; run <= 3; run++) {
      const [id] = lastSale()
      await page.goto(program.origin + '/penjualan')
      await page.locator('[data-test="row-edit"]').first().click()
      await page.locator('[data-test="edit-bar"]').waitFor()
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 })
      try {
        await page.locator('[data-test="pay"]').click()
        const paid = `${run}00000`
        await page.keyboard.type(paid, { delay: 40 })
        await page.keyboard.press('Enter')
        await page.waitForFunction(() => window.location.pathname === '/penjualan', null, { timeout: 15000 })
        assert.deepEqual(sql(`SELECT bayar FROM penjualan WHERE id_penjualan = '${id}'`), [paid], `run ${run}`)
      } finally {
        await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 })
      }
    }
  })
})

describe('a dialog gives the focus back to its opener', () => {
  it('the counter drafts (F4), and the amount dialog closed by Escape and by Batal', async () => {
    await page.goto(program.origin + '/penjualan/kasir')
    await until(() => focused(search()), 'the search field to take the focus')
    await page.keyboard.press('F4')
    await page.locator('[data-test="pending-dialog"]').waitFor()
    await page.keyboard.press('Escape')
    await until(() => focused(search()), 'F4 then Escape: the search field')
    await scanTwo()
    for (const close of ['Escape', 'Batal']) {
      await page.keyboard.press('End')
      await until(() => focused(amount()), 'the amount field')
      if (close === 'Escape') await page.keyboard.press('Escape')
      else await page.locator('[data-test="payment-dialog"]').getByRole('button', { name: 'Batal' }).click()
      await until(() => focused(search()), `payment closed by ${close}: the search field`)
    }
  })

  for (const [list, path, rowTest] of [
    ['sale', '/penjualan', 'riwayat-row'],
    ['purchase', '/pembelian', 'pembelian-row'],
  ]) {
    it(`a ${list} detail opened from its row by Enter, closed by Escape`, async () => {
      await page.goto(program.origin + path)
      const row = page.locator(`[data-test="${rowTest}"]`).first()
      await row.waitFor()
      await row.focus()
      await page.keyboard.press('Enter')
      await page.locator('.v-dialog.v-overlay--active').waitFor()
      await page.keyboard.press('Escape')
      await until(() => focused(row), 'the row that opened the detail')
    })
  }

  it('the shop settings dialog opened by keyboard, closed by Escape and by its cancel button', async () => {
    await page.goto(program.origin + '/settings')
    const edit = page.locator('[data-test="setting-row"]').first().locator('[data-test="edit"]')
    await edit.waitFor()
    for (const close of ['Escape', 'Batal']) {
      await edit.focus()
      await page.keyboard.press('Enter')
      const form = page.locator('[data-test="setting-form"]')
      await form.waitFor()
      if (close === 'Escape') await page.keyboard.press('Escape')
      else await form.getByRole('button', { name: 'Batal' }).click()
      await form.waitFor({ state: 'hidden' })
      await until(() => focused(edit), `closed by ${close}: the edit button`)
    }
  })
})

describe('no figure input of the page reads keys its own way', () => {
  it('no screen holds a number input', async () => {
    for (const path of ['/master/produk/tambah', '/pembelian/tambah', '/laporan/biaya', '/point/setting', '/stok/opname', '/settings', '/penjualan/kasir']) {
      await page.goto(program.origin + path)
      await page.waitForLoadState('networkidle')
      assert.equal(await page.locator('input[type="number"]').count(), 0, path)
    }
  })
})
