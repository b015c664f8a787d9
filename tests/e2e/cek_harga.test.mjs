// The price check in a browser: one product shows its card at once, several
// are listed and walked with the arrow keys, Enter and Escape, and a single
// character calls nothing.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { productMaker, scanKeys, startSignedIn, until } from './support.mjs'

let session
let program
let page
const searches = []

const unit = (id_satuan, konversi, kode_produk, harga_jual) => ({
  id: null,
  id_satuan,
  kode_produk,
  harga_beli: Math.round(harga_jual * 0.8),
  harga_jual,
  konversi,
  diskon: null,
})

before(async () => {
  session = await startSignedIn({ viewport: { width: 1366, height: 900 } })
  ;({ program, page } = session)
  const { unitId: id, addProduct } = await productMaker(page)
  const product = (kode_produk, nama_produk, satuan, stok_awal) => addProduct({ kode_produk, nama_produk, satuan, stok_awal })
  await product(
    'TEH-01',
    'Teh Celup',
    [unit(id('PCS'), 1, '8991001', 1000), unit(id('PACK'), 10, '8991010', 9500), unit(id('BOX'), 40, null, 36000)],
    25,
  )
  await product('TEH-02', 'Teh Hijau', [unit(id('PCS'), 1, '8992001', 2000)], 5)
  await product('KOP-01', 'Kopi Bubuk', [unit(id('PCS'), 1, '8993001', 3000)], 10)
  page.on('request', r => {
    if (r.url().endsWith('/ipc/db_query_cek_harga')) searches.push(r.postDataJSON().search)
  })
})
after(async () => {
  await session?.stop()
})

const field = () => page.getByRole('textbox', { name: 'Scan barcode atau ketik nama produk' })
const shown = name => page.locator(`[data-test="cek-harga-${name}"]`)
const cards = () => page.locator('[data-test="cek-harga-card"]')
const squeeze = texts => texts.map(t => t.replace(/\s+/g, ' ').trim())

async function typeText(text) {
  await field().press('Control+a')
  await field().press('Backspace')
  await field().pressSequentially(text, { delay: 30 })
}

describe('the price check in a browser', () => {
  it('opens with the placeholder and the focus in the field', async () => {
    await page.goto(program.origin + '/penjualan/cek-harga')
    await shown('placeholder').waitFor()
    assert.equal(await shown('placeholder').textContent().then(t => t.trim()), 'Scan atau Ketik untuk Cek Harga')
    await until(() => field().evaluate(el => el === document.activeElement), 'the field to take the focus')
  })

  it('calls nothing for one character and says it found nothing', async () => {
    await typeText('k')
    await shown('not-found').waitFor()
    assert.equal((await shown('not-found').textContent()).trim(), 'Produk tidak ditemukan: "k"')
    assert.deepEqual(searches, [])
  })

  it('shows the one matching product at once, the reply to the last keystroke', async () => {
    await typeText('kopi')
    await shown('detail').waitFor()
    // Keystrokes that came while a search ran may be folded into the last one.
    assert.equal(searches[0], 'ko')
    assert.equal(searches.at(-1), 'kopi')
    assert.match(await shown('detail').textContent(), /Kopi Bubuk/)
    assert.deepEqual(squeeze(await shown('harga').allTextContents()), ['Rp 3.000'])
  })

  it('lists several products and walks them with the arrows, Enter and Escape', async () => {
    await typeText('teh')
    await shown('list').waitFor()
    assert.deepEqual(squeeze(await cards().allTextContents()), [
      'Teh CelupTEH-01PCS: Rp 1.000PACK: Rp 9.500BOX: Rp 36.000',
      'Teh HijauTEH-02PCS: Rp 2.000',
    ])
    await field().press('ArrowDown')
    await field().press('ArrowDown')
    await field().press('ArrowDown')
    assert.deepEqual(await cards().evaluateAll(els => els.map(e => e.dataset.highlighted)), ['false', 'true'])
    await field().press('ArrowUp')
    await field().press('Enter')
    await shown('detail').waitFor()
    const units = squeeze(await shown('unit').allTextContents())
    assert.deepEqual(units, [
      'PCS (8991001)Stok: 25 PCS Rp 1.000',
      'PACK (8991010)Stok: 2 PACK Rp 9.500',
      'BOX ()Stok: 0 BOX Rp 36.000',
    ])
    await field().press('Escape')
    await shown('list').waitFor()
    await cards().nth(1).click()
    await shown('detail').waitFor()
    assert.match(await shown('detail').textContent(), /Teh Hijau/)
  })

  it('keeps every digit of a 13-digit scan made as it opens from the menu, each time', async () => {
    const held = []
    for (const from of ['/dashboards/ecommerce', '/master/produk', '/dashboards/ecommerce', '/master/produk']) {
      await page.goto(program.origin + from)
      await page.waitForLoadState('networkidle')
      // The menu's link followed, and the scanner's keys at once, 5 ms apart.
      await page.evaluate(() => document.querySelector('.layout-vertical-nav a[href$="/penjualan/cek-harga"]').click())
      await scanKeys(page, '8999999000024')
      await field().waitFor()
      held.push(`from ${from}: ${await field().inputValue()}`)
    }
    assert.deepEqual(held, held.map(line => line.replace(/: .*$/, ': 8999999000024')))
  })

  it('finds a product by a scanned barcode and ignores the scanner Enter', async () => {
    await typeText('8991010')
    await field().press('Enter')
    await shown('detail').waitFor()
    assert.match(await shown('detail').textContent(), /Teh Celup/)
    assert.equal(await shown('unit').count(), 3)
  })
})
