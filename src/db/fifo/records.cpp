// The JSON form of the FIFO records: field names and order are what the pages read.

#include "db/fifo.h"

namespace orven::db {

// The report's rows are built field by field: a shop's inventory holds a
// row per product.
Json to_json(const LaporanFifoProdukRow& r) {
  return JsonRecord()
      .add("id_produk", r.id_produk)
      .add("kode_produk", r.kode_produk)
      .add("nama_produk", r.nama_produk)
      .add("qty_terjual", r.qty_terjual)
      .add("hpp_saat_ini", r.hpp_saat_ini)
      .add("hpp_fifo", r.hpp_fifo)
      .add("selisih", r.selisih)
      .take();
}

Json to_json(const LaporanFifoRingkasan& r) {
  return Json{{"penjualan_bersih", r.penjualan_bersih},
              {"hpp_saat_ini", r.hpp_saat_ini},
              {"hpp_fifo", r.hpp_fifo},
              {"selisih_hpp", r.selisih_hpp},
              {"laba_kotor_saat_ini", r.laba_kotor_saat_ini},
              {"laba_kotor_fifo", r.laba_kotor_fifo},
              {"baris_estimasi", r.baris_estimasi}};
}

Json to_json(const LaporanFifoPersediaanRow& r) {
  return JsonRecord()
      .add("id_produk", r.id_produk)
      .add("kode_produk", r.kode_produk)
      .add("nama_produk", r.nama_produk)
      .add("stok_dasar", r.stok_dasar)
      .add("qty_fifo", r.qty_fifo)
      .add("nilai_fifo", r.nilai_fifo)
      .add("nilai_harga_beli", r.nilai_harga_beli)
      .add("tidak_sinkron", r.tidak_sinkron)
      .take();
}

Json to_json(const FifoTidakSinkronRow& r) {
  return Json{{"id_produk", r.id_produk},   {"kode_produk", r.kode_produk}, {"nama_produk", r.nama_produk},
              {"stok_dasar", r.stok_dasar}, {"sisa_batch", r.sisa_batch},   {"selisih", r.selisih}};
}

Json to_json(const FifoLayerRow& r) {
  return Json{{"tanggal", r.tanggal}, {"sumber", r.sumber}, {"qty_awal", r.qty_awal},
              {"qty", r.qty},         {"total", r.total},   {"per_unit", r.per_unit}};
}

Json to_json(const FifoRebuildCounts& r) {
  return Json{{"batch", r.batch}, {"baris_penjualan", r.baris_penjualan}, {"produk_disesuaikan", r.produk_disesuaikan}};
}

}  // namespace orven::db
