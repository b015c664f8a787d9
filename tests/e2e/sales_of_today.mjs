// The sales of a busy day for the screens that show money: seven products,
// the first with a long name, and thirty sales of today in the millions, so
// that every money figure is long. SQL for the program's database.
import { callAsSignedIn, productMaker, runSql, signedInId } from './support.mjs'

export const LONG_NAME = 'Minyak Goreng Kelapa Sawit Premium Kemasan Pouch Isi Ulang Dua Liter Ekstra Jernih Tanpa Kolesterol'

export function salesOfToday() {
  const products = Array.from({ length: 7 }, (_, i) => `(${i + 1}, NULL, 'PRD-${i + 1}', '${i === 0 ? LONG_NAME : `Produk Nomor ${i + 1}`}', 10)`)
  const sales = []
  const lines = []
  for (let i = 1; i <= 30; i++) {
    const id = `INV-UJI-${String(i).padStart(4, '0')}`
    sales.push(`('${id}', 3, 12345678, 0, 1, 'selesai', datetime('now', 'localtime'), datetime('now', 'localtime'))`)
    lines.push(`('${id}', ${1 + (i % 7)}, 1, 4115226, 3, 12345678, 1, 3000000, 3500000, 0)`)
  }
  return `
INSERT INTO data_produk (id_produk, id_kategori, kode_produk, nama_produk, stok_dasar) VALUES ${products.join(', ')};
INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi, harga_beli, harga_jual) SELECT id_produk, 1, 1, 3000000, 4115226 FROM data_produk;
INSERT INTO penjualan (id_penjualan, total_item, total_harga, potongan_point, id_user, status, created_at, updated_at) VALUES ${sales.join(', ')};
INSERT INTO penjualan_detail (id_penjualan, id_produk, id_satuan, harga_jual, jumlah, subtotal, konversi_copy, harga_beli_copy, hpp_fifo, is_bonus) VALUES ${lines.join(', ')};
`
}


// The shop of a busy day for the list screens, through the program's
// database and its bridge: the sales of today, a credit purchase of two
// lines from one supplier, price changes and an expense, all in the hundreds
// of thousands and more. Answers the purchase's id.
export async function busyShop(program, page) {
  runSql(program, salesOfToday())
  const actorId = await signedInId(page)
  runSql(
    program,
    `INSERT INTO supplier (id_supplier, nama) VALUES (1, 'PT Sumber Rejeki Abadi Sentosa');
INSERT INTO audit_harga_beli (id_produk, id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id, created_at) VALUES
  (1, 1, 2750000, 3000000, 'pembelian', 'PBL/20251215/0001', 1, datetime('now', 'localtime')),
  (2, 1, 0, 3000000, 'master', NULL, 1, datetime('now', 'localtime'));
INSERT INTO audit_harga_jual (id_produk, id_satuan, harga_lama, harga_baru, sumber, user_id, created_at) VALUES
  (1, 1, 3999000, 4115226, 'master', 1, datetime('now', 'localtime'));`,
  )
  const line = (id, name) => ({
    id_produk: id, nama_produk: name, id_satuan: 1, nama_satuan: 'PCS', konversi: 1,
    qty: 12, harga_beli: 3000000, harga_jual: 4115226, subtotal: 36000000, id_produk_satuan: null,
  })
  await callAsSignedIn(page, 'db_insert_pembelian', {
    actorId, idSupplier: 1, noFaktur: 'PBL/20251215/0001', diskon: 0, bayar: 123456, jatuhTempo: '2030-06-30',
    items: [line(1, LONG_NAME), line(2, 'Produk Nomor 2')],
  })
  const today = new Date().toLocaleDateString('sv-SE')
  await callAsSignedIn(page, 'db_create_biaya', { actorId, data: { tanggal: today, kategori: 'Listrik', keterangan: 'PLN', jumlah: 987654 } })
  const listed = await callAsSignedIn(page, 'db_get_pembelian_paginated', {
    page: 1, limit: 10, dateStart: '2000-01-01', dateEnd: '2100-01-01', sortDir: 'desc', search: '', status: null,
  })
  return listed.data[0].id_pembelian
}

// A day at the counter through the program's own commands, so that the stock
// movements, the journal, the returns and the receivables carry the numbers
// the program gives (invoices and returns with their hyphens): the product
// MINYAK-02 at Rp 2.845.900, twelve cash sales of three, a credit sale of
// five to a member and two returns; and an expense of a long description
// entered a moment later, the newest line of the journal. Answers the credit
// sale's invoice.
export async function dayAtTheCounter(program, page) {
  const call = (name, args) => callAsSignedIn(page, name, args)
  const actorId = await signedInId(page)
  const { unitId, addProduct } = await productMaker(page)
  const pcs = unitId('PCS')
  const price = 2845900
  await addProduct({
    kode_produk: 'MINYAK-02',
    nama_produk: 'Minyak Goreng 2 Liter',
    satuan: [{ id: null, id_satuan: pcs, kode_produk: '8991002', harga_beli: 2500000, harga_jual: price, konversi: 1, diskon: null }],
    stok_awal: 500,
  })
  const [idProduk] = runSql(program, "SELECT id_produk FROM data_produk WHERE kode_produk = 'MINYAK-02'").map(Number)
  const sale = (qty, credit = {}) =>
    call('db_checkout', {
      data: {
        actor_id: actorId, id_member: null, total_harga: qty * price, diskon: 0, bayar: qty * price, diterima: qty * price,
        items: [{ id_produk: idProduk, id_satuan: pcs, harga_jual: price, jumlah: qty, subtotal: qty * price, is_bonus: false }],
        ...credit,
      },
    })
  const sold = []
  for (let i = 0; i < 12; i++) sold.push((await sale(3)).id_penjualan)
  const idMember = await call('db_create_member', {
    actorId, data: { kode_member: null, nama: 'Ibu Sari Wulandari', alamat: null, telepon: '0811 2222 333' },
  })
  const credit = await sale(5, { id_member: idMember, kredit: true, bayar: 1000000, diterima: 1000000, jatuh_tempo: '2030-06-30' })
  for (const id of sold.slice(0, 2)) {
    await call('db_create_retur', {
      data: { actor_id: actorId, id_penjualan: id, alasan: 'Kemasan bocor', items: [{ id_produk: idProduk, id_satuan: pcs, jumlah: 1 }] },
    })
  }
  runSql(
    program,
    `INSERT INTO pengeluaran (deskripsi, nominal, tanggal, kategori, id_user, created_at) VALUES
  ('Tagihan listrik, air dan internet toko bulan ini termasuk denda keterlambatan', 1875000,
   datetime('now', 'localtime', '+1 minute'), 'Listrik', ${actorId}, datetime('now', 'localtime', '+1 minute'));`,
  )
  return credit.id_penjualan
}
