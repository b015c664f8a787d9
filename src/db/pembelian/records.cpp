// The purchase records as JSON, fields in the order the page reads them.

#include "db/pembelian.h"

namespace orven::db {
namespace {

// Reached only through the full purchase below, once for each entry of its detail. The key
// id_produk_satuan is written as null on each line, so the object keeps that key although no value
// for it is taken from the record.
Json to_json(const PembelianDetailLine& r) {
  return Json{{"id_produk", r.id_produk},     {"nama_produk", r.nama_produk}, {"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan}, {"konversi", r.konversi},       {"qty", r.qty},
              {"harga_beli", r.harga_beli},   {"harga_jual", r.harga_jual},   {"subtotal", r.subtotal},
              {"id_produk_satuan", nullptr}};
}

// One row of the list page. It carries sisa, copied from the record and not worked out here from
// total_harga, diskon and bayar; the full purchase has no such key.
Json to_json(const PembelianRow& r) {
  return Json{{"id_pembelian", r.id_pembelian},
              {"id_supplier", r.id_supplier},
              {"nama_supplier", r.nama_supplier},
              {"no_faktur", r.no_faktur},
              {"total_item", r.total_item},
              {"total_harga", r.total_harga},
              {"diskon", r.diskon},
              {"bayar", r.bayar},
              {"sisa", r.sisa},
              {"status", r.status},
              {"void_reason", json_or_null(r.void_reason)},
              {"created_at", r.created_at}};
}

}  // namespace

// The lines are converted first, in the order the record holds them. Starting from Json::array()
// keeps detail an empty array for a purchase without lines, where a default Json would be null.
// The array is moved into the result, so it must not be read afterwards.
Json to_json(const PembelianDetailFull& r) {
  Json detail = Json::array();
  for (const auto& line : r.detail) detail.push_back(to_json(line));
  return Json{{"id_pembelian", r.id_pembelian},
              {"id_supplier", r.id_supplier},
              {"nama_supplier", r.nama_supplier},
              {"no_faktur", r.no_faktur},
              {"total_item", r.total_item},
              {"total_harga", r.total_harga},
              {"diskon", r.diskon},
              {"bayar", r.bayar},
              {"status", r.status},
              {"void_reason", json_or_null(r.void_reason)},
              {"created_at", r.created_at},
              {"detail", std::move(detail)},
              {"jatuh_tempo", json_or_null(r.jatuh_tempo)}};
}

// The quantity's key here is jumlah, while the lines inside a full purchase use qty, so a reader
// of one shape cannot take the other unchanged.
Json to_json(const PembelianDetailRow& r) {
  return Json{{"id_pembelian_detail", r.id_pembelian_detail},
              {"id_produk", r.id_produk},
              {"nama_produk", r.nama_produk},
              {"nama_satuan", r.nama_satuan},
              {"konversi", r.konversi},
              {"harga_beli", r.harga_beli},
              {"harga_jual", r.harga_jual},
              {"jumlah", r.jumlah},
              {"subtotal", r.subtotal}};
}

Json to_json(const SupplierPembelianRow& r) {
  return Json{{"id_supplier", r.id_supplier}, {"nama", r.nama}, {"telepon", json_or_null(r.telepon)}};
}

// The product search statements select a missing code as an empty text, which is why kode_produk
// is written without json_or_null.
Json to_json(const ProdukPembelianRow& r) {
  return Json{{"id_produk", r.id_produk}, {"nama_produk", r.nama_produk}, {"kode_produk", r.kode_produk}};
}

// Here id_produk_satuan carries the record's value, unlike the null in a purchase's detail lines.
Json to_json(const SatuanPembelianRow& r) {
  return Json{{"id_produk_satuan", r.id_produk_satuan},
              {"id_satuan", r.id_satuan},
              {"nama_satuan", r.nama_satuan},
              {"konversi", r.konversi},
              {"harga_beli", r.harga_beli},
              {"harga_jual", r.harga_jual}};
}

Json to_json(const ProdukStok& r) { return Json{{"id_produk", r.id_produk}, {"stok_dasar", r.stok_dasar}}; }

// The counts and grand figures are copied, not derived from the rows: a page of 10 rows with
// filtered at 45 still reports 45.
Json to_json(const PembelianPage& r) {
  Json data = Json::array();
  for (const auto& row : r.data) data.push_back(to_json(row));
  return Json{{"data", std::move(data)},
              {"total", r.total},
              {"filtered", r.filtered},
              {"grand_total", r.grand_total},
              {"grand_item", r.grand_item}};
}

// The average is copied as well; nothing is divided here, so a total_transaksi of 0 needs no
// special case.
Json to_json(const RingkasanPembelian& r) {
  return Json{{"total_transaksi", r.total_transaksi},
              {"total_pengeluaran", r.total_pengeluaran},
              {"total_item", r.total_item},
              {"rata_rata", r.rata_rata}};
}

}  // namespace orven::db
