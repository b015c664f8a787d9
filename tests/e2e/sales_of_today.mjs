// The sales of a busy day for the screens that show money: seven products,
// the first with a long name, and thirty sales of today in the millions, so
// that every money figure is long. SQL for the program's database.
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

