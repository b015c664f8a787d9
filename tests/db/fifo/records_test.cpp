/*
 * Pins the exact JSON text of the FIFO report, layer and rebuild records. Each expectation
 * compares a whole string, so a renamed, moved, added or dropped field breaks it. Two record types
 * go through write_json, the rest through to_json and dump.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/fifo.h"

namespace orven::db {
namespace {

template <class Row>
std::string written(const Row& row) {
  // answer() is called on the moved writer, which uses it up, so each call builds its own
  // JsonText.
  JsonText out;
  write_json(out, row);
  return answer_text(std::move(out).answer());
}

// The pages read these records by name and show them in this order.
TEST(FifoRecords, FieldsKeepTheirNamesAndOrder) {
  EXPECT_EQ(written(LaporanFifoProdukRow{3, "-", "Produk dihapus", 12, 1'000, 1'100, 100}),
            R"({"id_produk":3,"kode_produk":"-","nama_produk":"Produk dihapus","qty_terjual":12,)"
            R"("hpp_saat_ini":1000,"hpp_fifo":1100,"selisih":100})");
  // The figures agree (50,000 − 31,000 = 19,000), but all are passed in: this pins names and
  // order, not the arithmetic.
  EXPECT_EQ(to_json(LaporanFifoRingkasan{50'000, 30'000, 31'000, 1'000, 20'000, 19'000, 2}).dump(),
            R"({"penjualan_bersih":50000,"hpp_saat_ini":30000,"hpp_fifo":31000,"selisih_hpp":1000,)"
            R"("laba_kotor_saat_ini":20000,"laba_kotor_fifo":19000,"baris_estimasi":2})");
  EXPECT_EQ(written(LaporanFifoPersediaanRow{1, "P1", "Gula", -2, 0, 0, 0, false}),
            R"({"id_produk":1,"kode_produk":"P1","nama_produk":"Gula","stok_dasar":-2,"qty_fifo":0,"nilai_fifo":0,)"
            R"("nilai_harga_beli":0,"tidak_sinkron":false})");
  EXPECT_EQ(to_json(FifoTidakSinkronRow{1, "P1", "Gula", 5, 7, 2}).dump(),
            R"({"id_produk":1,"kode_produk":"P1","nama_produk":"Gula","stok_dasar":5,"sisa_batch":7,"selisih":2})");
  EXPECT_EQ(to_json(FifoLayerRow{"2000-01-01 00:00:00", "stok_awal", 3, 3, 10, 3}).dump(),
            R"({"tanggal":"2000-01-01 00:00:00","sumber":"stok_awal","qty_awal":3,"qty":3,"total":10,"per_unit":3})");
  EXPECT_EQ(to_json(FifoRebuildCounts{4, 9, 1}).dump(), R"({"batch":4,"baris_penjualan":9,"produk_disesuaikan":1})");
}

}  // namespace
}  // namespace orven::db
