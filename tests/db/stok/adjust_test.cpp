/*
 * Checks manual stock adjustments: adding, taking away, or setting the stock to a counted amount,
 * in a unit the product has. Each adjustment has to agree in several places at once, namely the
 * product's stock, the movement tables, the FIFO layers and the audit log, so the tests read all
 * of these after a call. Refusals are tested for their order and for leaving the database as it
 * was. Most tests start from one product with 30 base units, where a box holds 12.
 */
#include <gtest/gtest.h>

#include "db/fifo.h"
#include "db/produk/produk_fixture.h"
#include "db/stok.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPak;
using test::kPcs;
using test::product;
using test::unit;

class ProdukAdjust : public test::ProdukTest {
 protected:
  // Susu: PCS (1, buying price 1,000) and BOX (12), 30 PCS of opening stock.
  std::int64_t susu(std::int64_t stock = 30) {
    ProdukInput input = product("SUSU", "Susu", {unit(kPcs, 1, 1'000, 1'300), unit(kBox, 12, 11'000, 15'000)});
    input.stok_awal = stock;
    input.stok_awal_id_satuan = kPcs;
    return create(input);
  }
  // Acts as an admin with a valid reason unless told otherwise, so a test names only what it is
  // about.
  Result<std::int64_t> adjust(std::int64_t id, std::string mode, std::int64_t satuan, std::int64_t qty,
                              std::string alasan = "Hitung ulang") {
    return adjust_product_stock(db_, test::kAdmin, {id, std::move(mode), satuan, qty, std::move(alasan)});
  }
};

// The quantity is in the chosen unit, while the stock afterwards and the amount moved are in base
// units.
struct AdjustCase {
  std::string mode;
  std::int64_t satuan;
  std::int64_t qty;
  std::int64_t stock_after;
  const char* table;  // where the movement goes
  std::int64_t moved;
};

TEST_F(ProdukAdjust, EachModeAndUnitMovesTheStockByBaseUnits) {
  // Two boxes added are 24, so 30 becomes 54. Setting compares with the 30 in stock: three boxes
  // are 36, which brings 6 in, and 0 sends all 30 out. The last two cases show that spaces and
  // capitals in the mode do not matter.
  const AdjustCase cases[] = {
      {"tambah", kBox, 2, 54, "stok_masuk", 24},   {"tambah", kPcs, 7, 37, "stok_masuk", 7},
      {"kurang", kBox, 2, 6, "stok_keluar", 24},   {"kurang", kPcs, 30, 0, "stok_keluar", 30},
      {"set", kBox, 3, 36, "stok_masuk", 6},       {"set", kPcs, 0, 0, "stok_keluar", 30},
      {" Kurang ", kPcs, 1, 29, "stok_keluar", 1}, {"SET", kPcs, 31, 31, "stok_masuk", 1},
  };
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(c.mode + " " + std::to_string(c.satuan) + " " + std::to_string(c.qty));
    // Each case begins again from empty tables, so the product has 30 in stock and the last audit
    // row belongs to this adjustment.
    db_.exec(
        "DELETE FROM data_produk; DELETE FROM stok_masuk; DELETE FROM stok_keluar; DELETE FROM stok_batch_fifo; "
        "DELETE FROM audit_log");
    std::int64_t id = susu();
    auto r = adjust(id, c.mode, c.satuan, c.qty, "  Barang   rusak ");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.stock_after);
    EXPECT_EQ(detail(id).stok_dasar, c.stock_after);
    // The movement keeps the unit that was chosen but the quantity in base units, so setting 3
    // boxes is stored as BOX with 6. The reason goes in as the reference, with its extra spaces
    // removed.
    EXPECT_EQ(rows(std::string("SELECT id_satuan, qty, sumber, no_referensi FROM ") + c.table +
                   " WHERE sumber = 'penyesuaian'"),
              (std::vector<std::string>{std::to_string(c.satuan) + "|" + std::to_string(c.moved) +
                                        "|penyesuaian|Barang rusak"}));
    // The open layers must add up to the stock of the product, or later sales would draw on a cost
    // that does not match it.
    EXPECT_EQ(open_layer_quantity(db_, id), c.stock_after);
    EXPECT_TRUE(check_fifo_consistency(db_).empty());
    // The audit log holds the tidied mode, not the text as it was typed.
    std::string mode = c.mode == " Kurang " ? "kurang" : c.mode == "SET" ? "set" : c.mode;
    EXPECT_EQ(audit_rows().back(),
              (test::AuditRow{test::kAdmin, "produk.stok", "data_produk", std::to_string(id),
                              "{\"mode\":\"" + mode + "\",\"dari\":30,\"ke\":" + std::to_string(c.stock_after) +
                                  ",\"alasan\":\"Barang rusak\"}"}));
  }
}

TEST_F(ProdukAdjust, EveryRefusalComesInItsOrderAndWritesNothing) {
  std::int64_t id = susu();
  // Inserted by SQL to get a unit whose conversion is null. It counts as 1, as the last refusal
  // below shows by taking away 1.
  db_.exec("INSERT INTO data_produk (kode_produk, nama_produk, stok_dasar) VALUES ('NUL', 'Tanpa Stok', 0)");
  std::int64_t no_stock = db_.last_insert_id();
  db_.exec("INSERT INTO data_produk_satuan (id_produk, id_satuan, konversi) VALUES (" + std::to_string(no_stock) +
           ", 1, NULL)");
  struct Refusal {
    std::int64_t actor, id;
    std::string mode;
    std::int64_t satuan, qty;
    std::string alasan, message;
  };
  // Three boxes are 36 base units against 30 in stock.
  const std::string minus = "Stok \"Susu\" saat ini 30 (satuan dasar); pengurangan 36 akan membuat stok minus";
  // Many cases break several rules at once, so the message shows which check comes first. Product
  // 999 with a quantity of -1 is told about the quantity, hence that check precedes the product
  // lookup, and an unknown mode is reported only once the product and its unit are found.
  const Refusal cases[] = {
      {test::kKasir, id, "tambah", kPcs, -1, "", "Aksi ini hanya untuk Admin"},
      {test::kInactiveAdmin, id, "tambah", kPcs, 1, "Rusak", "Aksi ini hanya untuk Admin"},
      {test::kAdmin, id, "tambah", kPcs, -1, "   ", "Alasan penyesuaian wajib diisi"},
      {test::kAdmin, id, "tambah", kPcs, -1, std::string(101, 'x'), "Alasan penyesuaian maksimal 100 karakter"},
      {test::kAdmin, id, "tambah", kPcs, -1, "  ab  ", "Alasan penyesuaian minimal 3 karakter"},
      {test::kAdmin, 999, "tambah", kPcs, -1, "Rusak", "Jumlah tidak valid"},
      {test::kAdmin, 999, "tambah", kPcs, 1'000'000'001, "Rusak", "Jumlah tidak valid"},
      {test::kAdmin, 999, "naik", kPak, 1, "Rusak", "Produk tidak ditemukan"},
      {test::kAdmin, id, "naik", kPak, 1, "Rusak", "Satuan tersebut tidak dimiliki produk ini"},
      {test::kAdmin, id, "tambah", kPcs, 0, "Rusak", "Jumlah harus lebih dari 0"},
      {test::kAdmin, id, "kurang", kBox, 0, "Rusak", "Jumlah harus lebih dari 0"},
      {test::kAdmin, id, "naik", kPcs, 1, "Rusak", "Mode penyesuaian tidak dikenal"},
      {test::kAdmin, id, "set", kPcs, 30, "Rusak", "Stok sudah sesuai, tidak ada yang diubah"},
      {test::kAdmin, id, "kurang", kBox, 3, "Rusak", minus},
      {test::kAdmin, no_stock, "kurang", kPcs, 1, "Rusak",
       "Stok \"Tanpa Stok\" saat ini 0 (satuan dasar); pengurangan 1 akan membuat stok minus"},
  };
  auto before = written();
  for (const Refusal& c : cases) {
    auto r = adjust_product_stock(db_, c.actor, {c.id, c.mode, c.satuan, c.qty, c.alasan});
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(written(), before) << c.message;
    // A transaction left open by one refusal would get in the way of the next adjustment, which
    // begins its own.
    EXPECT_FALSE(db_.in_transaction());
  }
  // Counting two boxes on a stock of 24 is no change either.
  ASSERT_TRUE(adjust(id, "kurang", kPcs, 6));
  auto r = adjust(id, "set", kBox, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Stok sudah sesuai, tidak ada yang diubah");
  // Two letters with three spaces between them are three characters.
  EXPECT_TRUE(adjust(id, "tambah", kPcs, 1, "a   b"));
  EXPECT_EQ(rows("SELECT no_referensi FROM stok_masuk ORDER BY id DESC LIMIT 1"), (std::vector<std::string>{"a b"}));
  // Exactly one billion is still accepted; one more was refused above.
  EXPECT_TRUE(adjust(id, "tambah", kPcs, 1'000'000'000));
}

TEST_F(ProdukAdjust, TakesTheWriteLockBeforeReadingTheStock) {
  std::int64_t id = susu();
  auto statements = traced([&] { ASSERT_TRUE(adjust(id, "kurang", kPcs, 1)); });
  ASSERT_FALSE(statements.empty());
  // IMMEDIATE takes SQLite's write lock at the start. A plain BEGIN would take it only at the
  // first write, after the stock had been read, when another connection might already have changed
  // it.
  EXPECT_EQ(statements.front(), "BEGIN IMMEDIATE");
  EXPECT_EQ(statements.back(), "COMMIT");
}

TEST_F(ProdukAdjust, AConversionBelowTwoCountsAsOne) {
  std::int64_t id = susu();
  db_.exec("UPDATE data_produk_satuan SET konversi = 0 WHERE id_satuan = 2");
  // Two boxes count as 2, so 30 becomes 32, and then 34. Used as it stands, the conversion of -5
  // would turn an addition of two boxes into a loss of 10.
  EXPECT_EQ(adjust(id, "tambah", kBox, 2).value(), 32);
  db_.exec("UPDATE data_produk_satuan SET konversi = -5 WHERE id_satuan = 2");
  EXPECT_EQ(adjust(id, "tambah", kBox, 2).value(), 34);
}

TEST_F(ProdukAdjust, ABaseQuantityBeyondSixtyFourBitsIsTooLarge) {
  std::int64_t id = susu();
  db_.exec("UPDATE data_produk_satuan SET konversi = 9223372036854775807 WHERE id_satuan = 2");
  // Twice the largest 64-bit number does not fit. The mode is unknown as well, so the conversion
  // to base units must be checked before the mode is.
  auto r = adjust(id, "naik", kBox, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Jumlah terlalu besar");
  // A stored stock at the top: one more would wrap.
  db_.exec("UPDATE data_produk SET stok_dasar = 9223372036854775807");
  r = adjust(id, "tambah", kPcs, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Jumlah terlalu besar");
}

TEST_F(ProdukAdjust, TakingAwayEmptiesTheOldestLayerFirst) {
  std::int64_t id = susu(10);  // layer 1: 10 × 1,000
  // A new buying price between the two layers gives them different costs, so the values below show
  // which layer was drawn on.
  db_.exec("UPDATE data_produk_satuan SET harga_beli = 1200 WHERE id_satuan = 1");
  ASSERT_TRUE(adjust(id, "tambah", kPcs, 5));  // layer 2: 5 × 1,200
  // The 12 take all 10 of the first layer and 2 of the second, which leaves 3 × 1,200 = 3,600.
  ASSERT_TRUE(adjust(id, "kurang", kPcs, 12));
  EXPECT_EQ(test::layers_of(db_, id), (std::vector<test::LayerState>{{10, 0, 10'000, 0}, {5, 3, 6'000, 3'600}}));
  ASSERT_TRUE(adjust(id, "set", kPcs, 0));
  EXPECT_EQ(test::layers_of(db_, id), (std::vector<test::LayerState>{{10, 0, 10'000, 0}, {5, 0, 6'000, 0}}));
  // One movement is written for each adjustment, not for each layer: the 12 that crossed two
  // layers stay one row, followed by the 3 that brought the stock to zero.
  EXPECT_EQ(rows("SELECT group_concat(qty) FROM (SELECT qty FROM stok_keluar ORDER BY id)"),
            (std::vector<std::string>{"12,3"}));
}

}  // namespace
}  // namespace orven::db
