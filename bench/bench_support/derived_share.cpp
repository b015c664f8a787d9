/*
 * Measures how many bytes of a database file go to derived data, and turns the result into one
 * line of text. A single SQL statement does all the sorting and summing, so derived_share only
 * copies one row into the struct that derived_share_text later formats.
 */
#include "bench_support/derived_share.h"

#include <fmt/format.h>

namespace orven::bench {
namespace {

// Every object of the file with the table it belongs to, its pages summed,
// sorted into the derived tables (the lists, totals and their pause markers
// the derived pieces keep, full-text shadow tables included), the indexes
// the derived data adds to the record tables, and the rest.
constexpr std::string_view kDerivedShare =
    "WITH o AS (SELECT s.name, COALESCE(m.tbl_name, s.name) AS tbl, m.type, SUM(s.pgsize) AS bytes "
    "FROM dbstat s LEFT JOIN sqlite_schema m ON m.name = s.name GROUP BY s.name), "
    "k AS (SELECT name, tbl, bytes, "
    "CASE WHEN tbl LIKE 'cari\\_produk%' ESCAPE '\\' OR tbl IN ('total_terjual_produk', 'penjualan_harian', "
    "'penjualan_harian_harga', 'penjualan_harian_tahan', 'penjualan_harian_tahan_hari', 'produk_satuan_kembar', "
    "'urut_harga_produk', 'daftar_produk_jeda', 'sisa_fifo_produk', 'sisa_fifo_jeda', 'mutasi_stok_produk', "
    "'mutasi_stok_jeda', 'dasbor_bulan', 'dasbor_hari', 'dasbor_jeda') THEN 1 "
    "WHEN name IN ('idx_produk_aktif_nama', 'idx_produk_aktif_kode', 'idx_produk_aktif_stok', "
    "'idx_produk_aktif_kategori', 'idx_produk_aktif_nama_nc', 'idx_ps_produk_konversi', 'idx_stok_masuk_hari', "
    "'idx_stok_keluar_hari', 'idx_stok_masuk_kartu', 'idx_stok_keluar_kartu', 'idx_penjualan_nomor_hari', "
    "'idx_retur_nomor_hari') THEN 2 "
    "ELSE 0 END AS kind FROM o) "
    "SELECT (SELECT page_count * page_size FROM pragma_page_count, pragma_page_size), "
    "COALESCE((SELECT SUM(bytes) FROM k WHERE kind = 1), 0), COALESCE((SELECT SUM(bytes) FROM k WHERE kind = 2), 0), "
    "(SELECT tbl FROM k WHERE kind = 1 GROUP BY tbl ORDER BY SUM(bytes) DESC LIMIT 1), "
    "COALESCE((SELECT SUM(bytes) FROM k WHERE kind = 1 GROUP BY tbl ORDER BY SUM(bytes) DESC LIMIT 1), 0)";

}  // namespace

// The statement is made of scalar subqueries without an outer FROM, so it yields one row even when
// no derived table exists; the sums are then 0 through COALESCE.
DerivedShare derived_share(db::Db& db) {
  auto q = db.query(kDerivedShare);
  DerivedShare share;
  if (q.step()) {
    share.file_bytes = q.int64(0);
    share.tables_bytes = q.int64(1);
    share.record_indexes_bytes = q.int64(2);
    // The name is NULL when no object falls among the derived tables, and the text then shows "-"
    // in its place.
    share.largest = q.opt_text(3).value_or("-");
    share.largest_bytes = q.int64(4);
  }
  return share;
}

std::string derived_share_text(const DerivedShare& share) {
  constexpr double kMib = 1024.0 * 1024.0;
  // A file size of 0, as in a default DerivedShare, gives 0 % instead of a division by zero.
  auto percent = [&](std::int64_t bytes) {
    return share.file_bytes > 0 ? 100.0 * static_cast<double>(bytes) / static_cast<double>(share.file_bytes) : 0.0;
  };
  // The file is given in decimal GB, the parts in binary MiB. With file_bytes 2,000,000,000 and
  // tables_bytes 104,857,600 it prints 2.00 GB and 100.0 MiB (5.2 %).
  return fmt::format(
      "{:.2f} GB; derived tables {:.1f} MiB ({:.1f} %, largest {} {:.1f} MiB), indexes on the records {:.1f} MiB "
      "({:.1f} %)",
      static_cast<double>(share.file_bytes) / 1e9, static_cast<double>(share.tables_bytes) / kMib,
      percent(share.tables_bytes), share.largest, static_cast<double>(share.largest_bytes) / kMib,
      static_cast<double>(share.record_indexes_bytes) / kMib, percent(share.record_indexes_bytes));
}

}  // namespace orven::bench
