// The sales of a busy day for the screens that show money: seven products,
// the first with a long name, and thirty sales of today in the millions, so
// that every money figure is long. SQL for the program's database.
import { callAsSignedIn, runSql, signedInId } from './support.mjs'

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
