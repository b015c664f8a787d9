// The supplier and member registers in a browser: an Admin adds, edits,
// searches, sorts and deletes on both pages; a name that differs only in
// letter case is refused in the form; a new member starts with the suggested
// code; a Kasir cannot open either page.
import assert from 'node:assert/strict'
import { after, before, describe, it } from 'node:test'
import { KASIR, addKasir, signInThroughBridge, startSignedIn, until } from './support.mjs'

let session
let program
let page

before(async () => {
  session = await startSignedIn({ viewport: { width: 1366, height: 900 } })
  ;({ program, page } = session)
  await addKasir(page)
})
after(async () => {
  await session?.stop()
})

const button = name => page.getByRole('button', { name, exact: true })
const field = label => page.getByLabel(label, { exact: true })
// The scroller keeps spare row elements hidden for reuse; only shown rows count.
const rows = () => page.locator('[data-test="master-row"]:visible')
const row = text => rows().filter({ hasText: text })
const dialog = title => page.locator('.v-overlay--active .v-card').filter({ hasText: title })
// The names in list order: the scroller reuses its row elements, so the
// order comes from the "No" cell rather than from the document.
const rowNames = () =>
  rows().evaluateAll(els =>
    els
      .map(el => ({
        no: Number(el.firstElementChild.textContent.replace(/\D/g, '')),
        name: el.querySelector('.v-avatar').nextElementSibling.textContent.trim(),
      }))
      .sort((a, b) => a.no - b.no)
      .map(r => r.name),
  )
const caption = () => page.locator('[data-test="count-caption"]').textContent()

// Each list call of the page, with its arguments, as the bridge sends it.
function listCalls(command) {
  const calls = []
  page.on('request', r => {
    if (r.url().endsWith('/ipc/' + command)) calls.push(r.postDataJSON())
  })
  return calls
}

async function notice(text) {
  await page.locator('.v-snackbar').filter({ hasText: text }).waitFor()
}

async function openScreen(path) {
  await page.goto(program.origin + path)
  await page.locator('.paged-master').waitFor()
}

async function typeSearch(text) {
  const search = page.locator('.paged-master__search input')
  await search.click()
  await search.press('Control+a')
  await search.press('Backspace')
  await search.pressSequentially(text, { delay: 40 })
}

const PAGES = [
  {
    kind: 'supplier',
    path: '/master/supplier',
    command: 'db_get_supplier_paginated',
    noun: 'supplier',
    title: 'Supplier',
    nameLabel: 'Nama supplier',
    records: [
      { nama: 'PT Sinar Jaya', telepon: '0811 2222 333', alamat: 'Jl. Merdeka 1' },
      { nama: 'CV Abadi', telepon: '', alamat: '' },
      { nama: 'Toko Maju', telepon: '0899-1234-5678', alamat: 'Pasar Baru' },
    ],
  },
  {
    kind: 'member',
    path: '/master/member',
    command: 'db_get_member_paginated',
    noun: 'member',
    title: 'Member',
    nameLabel: 'Nama member',
    records: [
      { nama: 'Ani Lestari', telepon: '0811 2222 333', alamat: 'Jl. Melati 2' },
      { nama: 'Budi', telepon: '', alamat: '' },
      { nama: 'Citra Dewi', telepon: '0899-1234-5678', alamat: 'Gang Mawar' },
    ],
  },
]

describe('supplier and member registers', () => {
  for (const p of PAGES) {
    it(`keeps ${p.kind}s: add, edit, search, sort and delete`, async () => {
      const calls = listCalls(p.command)
      await openScreen(p.path)
      const cap = p.title
      await page.getByText(`Belum ada data ${p.noun}`).waitFor()
      assert.equal(await button('Hapus Filter').count(), 0)

      for (const r of p.records) {
        await button('Tambah').click()
        await dialog(`Tambah ${cap}`).waitFor()
        if (p.kind === 'member') {
          // A new member starts with the next numbered code.
          assert.match(await field('Kode member').inputValue(), /^MBR-\d{6}$/)
        }
        await field(p.nameLabel).fill(r.nama)
        await field('Telepon (opsional)').fill(r.telepon)
        await field('Alamat (opsional)').fill(r.alamat)
        await button('Simpan').click()
        await notice(`${cap} ditambahkan`)
        await row(r.nama).waitFor()
      }
      await until(async () => (await caption()).includes(`3 total ${p.noun}`), 'the count of three')
      assert.deepEqual(await rowNames(), p.records.map(r => r.nama).sort())

      // Edit from the row's button: the form starts with the row's values.
      const [first, second] = p.records
      await row(second.nama).getByRole('button', { name: 'Edit' }).click()
      await dialog(`Edit ${cap}`).waitFor()
      assert.equal(await field(p.nameLabel).inputValue(), second.nama)
      assert.equal(await field('Telepon (opsional)').inputValue(), '')
      await field('Telepon (opsional)').fill('0822 111 222')
      await button('Simpan').click()
      await notice(`${cap} diperbarui`)
      await row(second.nama).filter({ hasText: '0822111222' }).waitFor()

      // Typing several characters quickly sends one call, for page 1.
      calls.length = 0
      await typeSearch(first.nama.slice(0, 5).toLowerCase())
      await until(async () => (await rows().count()) === 1, 'one matching row')
      await page.waitForTimeout(600)
      assert.equal(calls.length, 1)
      assert.equal(calls[0].search, first.nama.slice(0, 5).toLowerCase())
      assert.equal(calls[0].page, 1)
      assert.match(await caption(), /^3 total \w+\s+•\s+1 hasil filter\s*$/)

      await typeSearch('tidak-ada-yang-cocok')
      await page.getByText(`Tidak ada ${p.noun} yang cocok`).waitFor()
      await button('Hapus Filter').click()
      await until(async () => (await rows().count()) === 3, 'all rows back')

      // Sorting: "Terdaftar" twice goes ascending then descending; "Telepon" then ascending.
      calls.length = 0
      const header = title => page.locator('.paged-master__head > div', { hasText: new RegExp(`^\\s*${title}\\s*$`, 'i') })
      await header('Terdaftar').click()
      await until(async () => calls.length === 1, 'a sorted load')
      await header('Terdaftar').click()
      await until(async () => calls.length === 2, 'a second sorted load')
      await header('Telepon').click()
      await until(async () => calls.length === 3, 'a load sorted by telephone')
      assert.deepEqual(
        calls.map(c => [c.sortField, c.sortDir, c.page]),
        [
          ['created_at', 'asc', 1],
          ['created_at', 'desc', 1],
          ['telepon', 'asc', 1],
        ],
      )
      await until(async () => (await rowNames())[0] === first.nama, 'the telephone order')
      assert.deepEqual(await rowNames(), [first.nama, second.nama, p.records[2].nama])
      assert.equal(await header('Telepon').locator('svg, .v-icon').count() > 0, true)

      // Delete from the row's button.
      const last = p.records[2]
      await row(last.nama).getByRole('button', { name: 'Hapus' }).click()
      const question = dialog(`Hapus ${p.noun}?`)
      await question.waitFor()
      if (p.kind === 'supplier') {
        assert.match(await question.textContent(), /Supplier "Toko Maju" akan dihapus permanen\./)
      } else {
        assert.match(await question.textContent(), /Member "Citra Dewi" \(MBR-\d{6}\) akan dihapus permanen\./)
      }
      await question.getByRole('button', { name: 'Hapus', exact: true }).click()
      await notice(`${cap} dihapus`)
      await until(async () => (await rows().count()) === 2, 'two rows left')
      assert.equal(await row(last.nama).count(), 0)
    })
  }

  it('refuses a supplier name that differs only in letter case inside the form', async () => {
    await openScreen('/master/supplier')
    await row('PT Sinar Jaya').waitFor()
    await button('Tambah').click()
    const form = dialog('Tambah Supplier')
    await form.waitFor()
    await field('Nama supplier').fill('pt sinar jaya')
    await button('Simpan').click()
    await form.getByText('Supplier "pt sinar jaya" sudah ada', { exact: true }).waitFor()
    // The dialog stays open with what was typed; nothing was added.
    assert.equal(await field('Nama supplier').inputValue(), 'pt sinar jaya')
    await button('Batal').click()
    await form.waitFor({ state: 'detached' })
    assert.match(await caption(), /^2 total supplier/)
  })

  it('deletes a member from its detail dialog, closing both dialogs', async () => {
    await openScreen('/master/member')
    await row('Budi').click()
    const detail = page.locator('[data-test="master-detail"]')
    await detail.waitFor()
    assert.match(await detail.textContent(), /Budi/)
    assert.match(await detail.textContent(), /0822111222/)
    await detail.getByRole('button', { name: 'Hapus', exact: true }).click()
    const question = dialog('Hapus member?')
    await question.waitFor()
    assert.match(await question.textContent(), /Member "Budi" \(MBR-\d{6}\) akan dihapus permanen\./)
    await question.getByRole('button', { name: 'Hapus', exact: true }).click()
    await notice('Member dihapus')
    await detail.waitFor({ state: 'detached' })
    await question.waitFor({ state: 'detached' })
    await until(async () => (await rows().count()) === 1, 'one member left')
    assert.deepEqual(await rowNames(), ['Ani Lestari'])
  })

  it('keeps a Kasir out of both registers', async () => {
    await signInThroughBridge(page, KASIR)
    for (const path of ['/master/supplier', '/master/member']) {
      await page.goto(program.origin + path)
      await page.waitForFunction(() => window.location.pathname === '/not-authorized')
    }
  })
})
