// The JSON form of the FIFO records: field names and order are what the pages read.

#include "db/fifo.h"

namespace orven::db {

// The report's rows are written as text: a shop's inventory holds a row per
// product.
void write_json(JsonText& out, const LaporanFifoProdukRow& r) {
  // Each field call appends to out, so the chain's order is the key order in the text.
  out.open('{')
      .field("id_produk", r.id_produk)
      .field("kode_produk", r.kode_produk)
      .field("nama_produk", r.nama_produk)
      .field("qty_terjual", r.qty_terjual)
      .field("hpp_saat_ini", r.hpp_saat_ini)
      .field("hpp_fifo", r.hpp_fifo)
      .field("selisih", r.selisih)
      .close('}');
}

// Builds a Json value rather than appending to a JsonText; that path is kept for the rows that
// come one per product.
Json to_json(const LaporanFifoRingkasan& r) {
  return Json{{"penjualan_bersih", r.penjualan_bersih},
              {"hpp_saat_ini", r.hpp_saat_ini},
              {"hpp_fifo", r.hpp_fifo},
              {"selisih_hpp", r.selisih_hpp},
              {"laba_kotor_saat_ini", r.laba_kotor_saat_ini},
              {"laba_kotor_fifo", r.laba_kotor_fifo},
              {"baris_estimasi", r.baris_estimasi}};
}

// Both quantities and both values are written side by side as the row holds them; tidak_sinkron is
// passed on, not worked out here from stok_dasar and qty_fifo.
void write_json(JsonText& out, const LaporanFifoPersediaanRow& r) {
  out.open('{')
      .field("id_produk", r.id_produk)
      .field("kode_produk", r.kode_produk)
      .field("nama_produk", r.nama_produk)
      .field("stok_dasar", r.stok_dasar)
      .field("qty_fifo", r.qty_fifo)
      .field("nilai_fifo", r.nilai_fifo)
      .field("nilai_harga_beli", r.nilai_harga_beli)
      .field("tidak_sinkron", r.tidak_sinkron)
      .close('}');
}

// The difference is copied from the row and not recomputed, so whoever fills the row must keep
// selisih in step with stok_dasar and sisa_batch.
Json to_json(const FifoTidakSinkronRow& r) {
  return Json{{"id_produk", r.id_produk},   {"kode_produk", r.kode_produk}, {"nama_produk", r.nama_produk},
              {"stok_dasar", r.stok_dasar}, {"sisa_batch", r.sisa_batch},   {"selisih", r.selisih}};
}

// per_unit is likewise taken as given: nothing is divided here, so a layer with qty 0 needs no
// special case.
Json to_json(const FifoLayerRow& r) {
  return Json{{"tanggal", r.tanggal}, {"sumber", r.sumber}, {"qty_awal", r.qty_awal},
              {"qty", r.qty},         {"total", r.total},   {"per_unit", r.per_unit}};
}

Json to_json(const FifoRebuildCounts& r) {
  return Json{{"batch", r.batch}, {"baris_penjualan", r.baris_penjualan}, {"produk_disesuaikan", r.produk_disesuaikan}};
}

}  // namespace orven::db
