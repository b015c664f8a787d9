// One record per intent in every dialog that records money or stock: an
// amount typed and saved by Enter, then Enter again 100 ms or 1500 ms later,
// or the save button clicked twice 250 ms apart at the same spot, records the
// amount once, as typed, and nothing more (the payables' and receivables'
// payment used to record the whole remaining balance on the second Enter).
// And a required date emptied in the payment names itself missing and
// blocks the payment.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { callAsSignedIn, productMaker, runSql, sessionForTheTests, signedInId, startSignedIn, until } from './support.mjs'

let program
let page
sessionForTheTests(
  () => startSignedIn({ viewport: { width: 1366, height: 768 } }),
  session => ({ program, page } = session),
)

const sql = query => runSql(program, query)
const focused = locator => locator.evaluate(el => el === document.activeElement)
const notice = text => page.locator('.v-snackbar').filter({ hasText: text }).waitFor()

// A debt of Rp 200.000 to a supplier, a credit sale of Rp 250.000 to a
// member, and a product with 500 pieces in stock.
let seeded = false
async function seed() {
  if (seeded) return
  seeded = true
  const call = (name, args) => callAsSignedIn(page, name, args)
  const actorId = await signedInId(page)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  await addProduct({
    kode_produk: 'GULA-01',
    nama_produk: 'Gula Pasir',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8995002', harga_beli: 10000, harga_jual: 12500, konversi: 1, diskon: null }],
    stok_awal: 500,
  })
  const [idProduk] = sql("SELECT id_produk FROM data_produk WHERE kode_produk = 'GULA-01'").map(Number)
  await call('db_create_supplier', { actorId, data: { nama: 'CV Sentosa', alamat: null, telepon: '0812345' } })
  const [supplier] = await call('db_search_supplier', { search: 'Sentosa' })
  const line = { id_produk: idProduk, nama_produk: 'Gula Pasir', id_satuan: pcs, nama_satuan: 'PCS', konversi: 1, qty: 20, harga_beli: 10000, harga_jual: 12500, subtotal: 200000, id_produk_satuan: null }
  await call('db_insert_pembelian', { actorId, idSupplier: supplier.id_supplier, noFaktur: 'PBL/HUTANG/0001', diskon: 0, bayar: 0, jatuhTempo: '2030-06-30', items: [line] })
  const idMember = await call('db_create_member', { actorId, data: { kode_member: null, nama: 'Ibu Sari', alamat: null, telepon: '0811 2222 333' } })
  await call('db_checkout', {
    data: {
      actor_id: actorId, id_member: idMember, total_harga: 250000, diskon: 0, bayar: 0, diterima: 0, kredit: true, jatuh_tempo: '2030-06-30',
      items: [{ id_produk: idProduk, id_satuan: pcs, harga_jual: 12500, jumlah: 20, subtotal: 250000, is_bonus: false }],
    },
  })
}

// The largest id of a table, before a try: what the try recorded is above it.
const lastId = (table, id = 'id') => Number(sql(`SELECT COALESCE(MAX(${id}), 0) FROM ${table}`)[0])

// The payment of the first bill of a credit page.
const billPayment = jenis => ({
  path: `/keuangan/${jenis}`,
  async open() {
    await page.locator('[data-test="open-bill"]').first().click()
    const amount = page.locator('[data-test="tagihan-detail"]').getByLabel('Jumlah bayar')
    await until(() => focused(amount), 'the amount, its proposal selected')
  },
  type: () => page.keyboard.type('12.500', { delay: 20 }),
  saveButton: () => page.locator('[data-test="tagihan-detail"]').getByRole('button', { name: 'Catat bayar' }),
  saved: 'Pembayaran dicatat',
  mark: () => lastId('pembayaran_kredit'),
  recorded: mark => sql(`SELECT jumlah FROM pembayaran_kredit WHERE id > ${mark} AND jenis = '${jenis}'`),
  typed: ['12500'],
})

// Every dialog of the menu's screens that records a typed amount, as a
// person opens it; `enter` says how an Enter saves it (in the amount, or on
// the save button the person moved to).
const DIALOGS = [
  { name: 'the supplier-debt payment', enter: 'amount', ...billPayment('hutang') },
  { name: 'the customer-credit payment', enter: 'amount', ...billPayment('piutang') },
  {
    name: 'the expense',
    enter: 'amount',
    path: '/laporan/biaya',
    async open() {
      await page.locator('[data-test="tambah-biaya"]').click()
      const form = page.locator('[data-test="biaya-form"]')
      await form.getByLabel('Keterangan', { exact: true }).fill('Ongkos angkut')
      await form.getByLabel('Jumlah (Rp)', { exact: true }).click()
    },
    type: () => page.keyboard.type('12.500', { delay: 20 }),
    saveButton: () => page.locator('[data-test="biaya-form"]').getByRole('button', { name: 'Simpan' }),
    saved: 'Biaya disimpan',
    mark: () => lastId('pengeluaran', 'id_pengeluaran'),
    recorded: mark => sql(`SELECT nominal FROM pengeluaran WHERE id_pengeluaran > ${mark}`),
    typed: ['12500'],
  },
  {
    name: 'the stock adjustment',
    enter: 'button',
    path: '/master/produk',
    async open() {
      const row = page.locator('[data-test="produk-row"]:visible').filter({ hasText: 'Gula Pasir' })
      await row.getByRole('button', { name: 'Aksi lain' }).click()
      await page.locator('.v-overlay--active .v-list-item').filter({ hasText: 'Penyesuaian Stok' }).click()
      const dialog = page.locator('[data-test="adjust-dialog"]')
      await dialog.getByText(/Stok saat ini: [\d.]+ PCS/).waitFor()
      await dialog.getByLabel('Alasan *').fill('Kiriman susulan')
      await dialog.getByLabel('Jumlah').click()
    },
    type: () => page.keyboard.type('3', { delay: 20 }),
    saveButton: () => page.locator('[data-test="adjust-dialog"]').getByRole('button', { name: 'Simpan' }),
    saved: 'sekarang',
    mark: () => lastId('stok_masuk'),
    recorded: mark => sql(`SELECT qty FROM stok_masuk WHERE id > ${mark}`),
    typed: ['3'],
  },
]

// The ways a person confirms twice: Enter, then Enter again after `gap` ms;
// or two clicks `gap` ms apart at the spot of the save button.
const TWICE = [
  ['Enter twice 100 ms apart', 'enter', 100],
  ['Enter twice 1500 ms apart', 'enter', 1500],
  ['a click twice 250 ms apart', 'click', 250],
]

// Waits until every command the page sent has its answer and the page has
// handled what it was given: the state after the second press.
async function settled(inFlight) {
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r))))
  await until(() => inFlight.size === 0, 'the answers of the commands sent', 15000)
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r))))
}

function trackCommands() {
  const inFlight = new Set()
  const sent = r => r.url().includes('/ipc/') && inFlight.add(r)
  const done = r => inFlight.delete(r.request ? r.request() : r)
  page.on('request', sent)
  page.on('response', done)
  page.on('requestfailed', done)
  return { inFlight, stop: () => (page.off('request', sent), page.off('response', done), page.off('requestfailed', done)) }
}

describe('a dialog that records money or stock records once per intent', () => {
  for (const dialog of DIALOGS) {
    for (const [how, press, gap] of TWICE) {
      it(`${dialog.name}: the typed amount and ${how} record it once, as typed`, async () => {
        await seed()
        await page.goto(program.origin + dialog.path)
        await dialog.open()
        await dialog.type()
        const mark = dialog.mark()
        const commands = trackCommands()
        try {
          if (press === 'enter') {
            if (dialog.enter === 'button') await dialog.saveButton().focus()
            await page.keyboard.press('Enter')
            await new Promise(r => setTimeout(r, gap))
            await page.keyboard.press('Enter')
          } else {
            const box = await dialog.saveButton().boundingBox()
            const [x, y] = [box.x + box.width / 2, box.y + box.height / 2]
            await page.mouse.click(x, y)
            await new Promise(r => setTimeout(r, gap))
            await page.mouse.click(x, y)
          }
          await notice(dialog.saved)
          await settled(commands.inFlight)
        } finally {
          commands.stop()
        }
        assert.deepEqual(dialog.recorded(mark), dialog.typed)
      })
    }
  }
})

describe('a required date', () => {
  it('emptied in the supplier-debt payment names itself missing and blocks the payment', async () => {
    await seed()
    const payment = billPayment('hutang')
    await page.goto(program.origin + payment.path)
    await payment.open()
    await payment.type()
    const detail = page.locator('[data-test="tagihan-detail"]')
    const date = detail.getByLabel('Tanggal', { exact: true })
    await date.click()
    await page.keyboard.press('Control+A')
    await page.keyboard.press('Backspace')
    await detail.getByText('Wajib diisi').waitFor()
    const mark = payment.mark()
    const commands = trackCommands()
    try {
      await detail.getByLabel('Jumlah bayar').click()
      await page.keyboard.press('Enter')
      await detail.locator('[data-test="dialog-error"]').waitFor()
      await payment.saveButton().click()
      await settled(commands.inFlight)
    } finally {
      commands.stop()
    }
    await detail.getByText('Wajib diisi').waitFor()
    assert.deepEqual(payment.recorded(mark), [])
    assert.equal(await date.inputValue(), '')
  })
})
