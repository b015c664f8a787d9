// Makes the backups a build of the program writes, as a shop's owner would
// get them, for the tests that restore backups of earlier builds: a small
// shop (two products, a purchase on credit, five sales, one on credit, a
// return, a promotion and an expense) set up through the bridge,
// then a plain backup, a package with its photo, a sealed package and the
// automatic backup of the next day, copied into OUT under fixed names.
//
//   node tools/make_backup_fixtures.mjs EXECUTABLE OUT
//
// Build the earlier commit apart from the tree (`git archive COMMIT`, the
// page's dist/ copied in, `cmake --build build --target orven-pos`) and give
// its executable. The sealed package's password is FIXTURE_PASSWORD below.
import { execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { folderWithPicture, productMakerAs, signedInBridge, startProgram } from '../tests/e2e/support.mjs'

export const FIXTURE_PASSWORD = 'sandi-backup-lama'

const [executable, out] = process.argv.slice(2)
if (!executable || !out) {
  console.error('usage: node tools/make_backup_fixtures.mjs EXECUTABLE OUT')
  process.exit(2)
}
mkdirSync(out, { recursive: true })

const work = mkdtempSync(join(tmpdir(), 'orven-fixtures-'))
const dataDir = join(work, 'data')
const chosen = join(work, 'chosen')
mkdirSync(chosen)

async function makeShop(program) {
  const { actorId, call } = await signedInBridge(program)
  const { unitId, addProduct } = await productMakerAs(call, actorId)
  const kopi = await addProduct({
    kode_produk: 'KOPI',
    nama_produk: 'Kopi Bubuk',
    satuan: [{ id_satuan: unitId('PCS'), konversi: 1, harga_beli: 3000, harga_jual: 5000, is_default: true }],
    stok_awal: 100,
  })
  const teh = await addProduct({
    kode_produk: 'TEH',
    nama_produk: 'Teh Celup',
    satuan: [{ id_satuan: unitId('PCS'), konversi: 1, harga_beli: 2000, harga_jual: 4000, is_default: true }],
    stok_awal: 50,
  })
  const pictures = folderWithPicture('kopi.png')
  await call('db_save_produk_foto', { actorId, idProduk: kopi, sourcePath: join(pictures, 'kopi.png') })
  rmSync(pictures, { recursive: true, force: true })
  const pcs = unitId('PCS')
  await call('db_create_supplier', { actorId, data: { nama: 'CV Sentosa', alamat: null, telepon: '0812345' } })
  const [supplier] = await call('db_search_supplier', { search: 'Sentosa' })
  const line = {
    id_produk: kopi, nama_produk: 'Kopi Bubuk', id_satuan: pcs, nama_satuan: 'PCS', konversi: 1,
    qty: 20, harga_beli: 3000, harga_jual: 5000, subtotal: 60000, id_produk_satuan: null,
  }
  await call('db_insert_pembelian', {
    actorId, idSupplier: supplier.id_supplier, noFaktur: 'PBL/LAMA/0001', diskon: 0, bayar: 10000, jatuhTempo: '2030-06-30', items: [line],
  })
  const sale = (idProduk, qty, price, extra = {}) =>
    call('db_checkout', {
      data: {
        actor_id: actorId, id_member: null, total_harga: qty * price, diskon: 0, bayar: qty * price, diterima: qty * price,
        items: [{ id_produk: idProduk, id_satuan: pcs, harga_jual: price, jumlah: qty, subtotal: qty * price, is_bonus: false }],
        ...extra,
      },
    })
  const first = await sale(kopi, 3, 5000)
  await sale(teh, 2, 4000)
  await sale(kopi, 1, 5000)
  await sale(teh, 4, 4000)
  const member = await call('db_create_member', {
    actorId, data: { kode_member: null, nama: 'Ibu Sari', alamat: null, telepon: '0811 2222 333' },
  })
  await sale(kopi, 2, 5000, { id_member: member, kredit: true, bayar: 4000, diterima: 4000, jatuh_tempo: '2030-06-30' })
  await call('db_create_retur', {
    data: { actor_id: actorId, id_penjualan: first.id_penjualan, alasan: 'Kemasan bocor', items: [{ id_produk: kopi, id_satuan: pcs, jumlah: 1 }] },
  })
  const rule = { id_produk: kopi, id_satuan: pcs, beli_qty: 2, bonuses: [{ id_produk: teh, id_satuan: pcs, bonus_qty: 1 }] }
  await call('db_save_promo', { actorId, data: { nama: 'Beli 2 gratis 1', tipe: 'buy_get', is_active: false, rules: [rule] } })
  const today = new Date().toLocaleDateString('sv-SE')
  await call('db_create_biaya', { actorId, data: { tanggal: today, kategori: 'Listrik', keterangan: 'PLN', jumlah: 150000 } })
  return { actorId, call }
}

function copyOut(from, name) {
  copyFileSync(from, join(out, name))
  console.log(`${name} <- ${from}`)
}

let program = await startProgram({ executable, dataDir })
try {
  const { actorId, call } = await makeShop(program)
  const plain = await call('db_backup_now', { actorId, destDir: chosen })
  copyOut(join(chosen, plain.name), 'plain.db')
  const pack = await call('db_backup_pack', { actorId, destDir: chosen, withMedia: true, password: null, useSavedPassword: false })
  copyOut(join(chosen, pack.name), 'package.orvenbak')
  const sealed = await call('db_backup_pack', {
    actorId, destDir: chosen, withMedia: true, password: FIXTURE_PASSWORD, useSavedPassword: false,
  })
  copyOut(join(chosen, sealed.name), 'sealed.orvenbak')
} finally {
  // Stopping removes the program's own temporary folders, not the given data folder.
  await program.stop()
}

// The next day's start writes the automatic backup.
execFileSync('sqlite3', [
  join(dataDir, 'pos.db'),
  "UPDATE sync_metadata SET value = datetime('now', 'localtime', '-2 days') WHERE key = 'cfg.last_backup_at'",
])
program = await startProgram({ executable, dataDir })
try {
  const backups = join(dataDir, 'backups')
  let auto
  for (let waited = 0; !auto && waited < 30000; waited += 200) {
    auto = readdirSync(backups).find(name => name.startsWith('orven-auto-') && !name.endsWith('.part'))
    if (!auto) await new Promise(r => setTimeout(r, 200))
  }
  if (!auto) throw new Error('no automatic backup was written')
  // Written under a temporary name and renamed: once named it is whole.
  copyOut(join(backups, auto), `auto.${auto.split('.').pop()}`)
} finally {
  await program.stop()
  rmSync(work, { recursive: true, force: true })
}
