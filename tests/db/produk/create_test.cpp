/*
 * Tests create_product against the database: what it refuses and in which order, what it
 * normalises, which rows a success writes, and that a failure writes none. Refusals are compared
 * with a snapshot from written(), taken before the call, so a stray row shows up. Triggers force
 * failures in the middle of a save, both when create_product runs by itself and when the caller
 * already holds a transaction open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "db/produk.h"
#include "db/produk/produk_fixture.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using test::kBox;
using test::kPak;
using test::kPcs;
using test::product;
using test::unit;

class ProdukCreate : public test::ProdukTest {
 protected:
  // A valid product with a pack unit and barcodes.
  static ProdukInput valid() {
    // The refusal cases start from this product: index 0 is the base unit PCS and index 1 a BOX of
    // 4. Each has its own barcode, so a case can break one unit and leave the other intact.
    return product("BRS-01", "Beras Pandan 5 kg",
                   {unit(kPcs, 1, 60'000, 65'000, "8991001"), unit(kBox, 4, 230'000, 250'000, "8991002")});
  }
};

// One way to spoil a valid product and the exact message it must produce. The name only labels a
// failing case.
struct RefusalCase {
  const char* name;
  std::function<void(ProdukInput&)> change;
  std::string message;
};

// Every message of the validation, the namespace and the opening stock, in
// the order the checks run: each case also breaks a rule checked later, so
// the message proves which check came first.
TEST_F(ProdukCreate, RefusesEveryInvalidInputInCheckOrderAndWritesNothing) {
  // An existing product for the collision cases near the end of the table. Its code and barcode
  // are matched there in the opposite case.
  create(product("LAMA-1", "Produk Lama", {unit(kPcs, 1, 0, 0, "lama-barcode")}));
  const std::string words50(50, 'a');
  // The ending shared by the messages for product codes and barcodes, which differ only in their
  // first words.
  const std::string kKarakter =
      " hanya boleh berisi huruf, angka, strip, garis bawah, titik, atau garis miring (tanpa spasi)";
  // The position of a case follows the order of the checks, so a new rule belongs where its check
  // runs. The 51-character code trims to 49 + 1 + 1 and also holds a space, which puts length
  // before characters. The eleven units name an unknown unit with conversion 0, which puts the
  // count before the look at single rows.
  const RefusalCase cases[] = {
      {"nama kosong",
       [](ProdukInput& p) {
         // Spaces and a tab trim to nothing, so this counts as a missing name.
         p.nama_produk = " \t ";
         p.kode_produk = "";
       },
       "Nama produk wajib diisi"},
      {"nama 151",
       [](ProdukInput& p) {
         p.nama_produk = std::string(151, 'n');
         p.merk = std::string(101, 'm');
       },
       "Nama produk maksimal 150 karakter"},
      {"merk 101",
       [](ProdukInput& p) {
         p.merk = std::string(101, 'm');
         p.kode_produk = " ";
       },
       "Merk maksimal 100 karakter"},
      {"kode kosong",
       [](ProdukInput& p) {
         p.kode_produk = "  ";
         p.id_kategori = 0;
       },
       "Kode produk wajib diisi"},
      {"kode 51 dengan spasi", [&](ProdukInput& p) { p.kode_produk = " " + std::string(49, 'A') + " B "; },
       "Kode produk maksimal 50 karakter"},
      {"kode spasi",
       [](ProdukInput& p) {
         p.kode_produk = "BRS 01";
         p.id_kategori = 0;
       },
       "Kode produk" + kKarakter},
      {"kode huruf lain", [](ProdukInput& p) { p.kode_produk = "BRS-é"; }, "Kode produk" + kKarakter},
      {"kategori 0",
       [](ProdukInput& p) {
         p.id_kategori = 0;
         p.satuan.clear();
       },
       "Kategori wajib dipilih"},
      {"kategori hilang",
       [](ProdukInput& p) {
         // Category 0 means that none was chosen, while 42 is a plausible id that does not exist.
         // The two get different messages, and both come before the unit list is looked at.
         p.id_kategori = 42;
         p.satuan.clear();
       },
       "Kategori tidak ditemukan"},
      {"tanpa satuan", [](ProdukInput& p) { p.satuan.clear(); },
       "Produk wajib memiliki minimal satu satuan (satuan dasar)"},
      {"sebelas satuan", [](ProdukInput& p) { p.satuan.assign(11, unit(99, 0)); }, "Maksimal 10 satuan per produk"},
      {"satuan hilang baris 2",
       [](ProdukInput& p) {
         // Rows are counted from 1 in the message, so index 1 is reported as row 2. An unknown
         // unit has no name to show, which is why this message uses the row and the later ones use
         // the name.
         p.satuan[1].id_satuan = 99;
         p.satuan[1].konversi = 0;
       },
       "Satuan pada baris 2 tidak ditemukan"},
      {"satuan dua kali",
       [](ProdukInput& p) {
         p.satuan[1].id_satuan = kPcs;
         p.satuan[1].konversi = 0;
       },
       "Satuan \"PCS\" dipilih lebih dari satu kali"},
      {"konversi 0",
       [](ProdukInput& p) {
         p.satuan[1].konversi = 0;
         p.satuan[1].harga_beli = -1;
       },
       "Konversi satuan \"BOX\" harus bilangan bulat 1–1000000"},
      {"konversi 1000001", [](ProdukInput& p) { p.satuan[1].konversi = 1'000'001; },
       "Konversi satuan \"BOX\" harus bilangan bulat 1–1000000"},
      {"harga beli -1",
       [](ProdukInput& p) {
         p.satuan[0].harga_beli = -1;
         p.satuan[0].harga_jual = -1;
       },
       "Harga beli satuan \"PCS\" tidak valid"},
      {"harga jual 10 M",
       [](ProdukInput& p) {
         // One more than the largest price allowed; 9,999,999,999 passes in BoundaryValuesPass.
         p.satuan[0].harga_jual = 10'000'000'000;
         p.satuan[0].diskon = 101;
       },
       "Harga jual satuan \"PCS\" tidak valid"},
      {"harga jual -1", [](ProdukInput& p) { p.satuan[1].harga_jual = -1; }, "Harga jual satuan \"BOX\" tidak valid"},
      {"diskon 100.01",
       [](ProdukInput& p) {
         // Also carries a barcode with a space, so the discount must be checked before the
         // barcode's format.
         p.satuan[0].diskon = 100.01;
         p.satuan[0].kode_produk = "a b";
       },
       "Diskon satuan \"PCS\" harus antara 0 dan 100 persen"},
      {"diskon -0.01", [](ProdukInput& p) { p.satuan[1].diskon = -0.01; },
       "Diskon satuan \"BOX\" harus antara 0 dan 100 persen"},
      {"diskon NaN", [](ProdukInput& p) { p.satuan[1].diskon = std::nan(""); },
       "Diskon satuan \"BOX\" harus antara 0 dan 100 persen"},
      {"barcode 51",
       [&](ProdukInput& p) {
         p.satuan[0].kode_produk = words50 + "b";
         p.satuan[1].konversi = 1;
       },
       "Barcode maksimal 50 karakter"},
      {"barcode spasi", [](ProdukInput& p) { p.satuan[1].kode_produk = "899 1002"; }, "Barcode" + kKarakter},
      {"barcode ganda",
       [](ProdukInput& p) {
         // The barcodes are equal once trimmed and compared without case. The message quotes the
         // second one in its trimmed form. Setting the second conversion to 1 also makes two base
         // units, a rule that is checked later.
         p.satuan[0].kode_produk = "abc-1";
         p.satuan[1].kode_produk = " ABC-1 ";
         p.satuan[1].konversi = 1;
       },
       "Barcode \"ABC-1\" dipakai lebih dari satu satuan"},
      {"tanpa satuan dasar", [](ProdukInput& p) { p.satuan[0].konversi = 2; }, "Wajib ada satuan dasar (konversi = 1)"},
      {"dua satuan dasar",
       [](ProdukInput& p) {
         p.satuan[1].konversi = 12;
         // A third unit with conversion 1 joins PCS as a second base unit; the BOX stays a valid
         // pack.
         p.satuan.push_back(unit(kPak, 1));
       },
       "Hanya boleh ada satu satuan dasar (konversi = 1)"},
      {"kode milik produk lain",
       [](ProdukInput& p) {
         // The message repeats the code as it was typed but gives the name of the product that
         // holds it. The negative stock shows that ownership is checked before the opening stock.
         p.kode_produk = "lama-1";
         p.stok_awal = -1;
       },
       "Kode/barcode \"lama-1\" sudah dipakai produk \"Produk Lama\""},
      {"barcode milik produk lain",
       [](ProdukInput& p) {
         p.satuan[1].kode_produk = "LAMA-BARCODE";
         p.stok_awal = -1;
       },
       "Kode/barcode \"LAMA-BARCODE\" sudah dipakai produk \"Produk Lama\""},
      {"stok awal -1", [](ProdukInput& p) { p.stok_awal = -1; }, "Stok awal tidak valid"},
      {"stok awal 1000000001", [](ProdukInput& p) { p.stok_awal = 1'000'000'001; }, "Stok awal tidak valid"},
      {"stok awal tanpa satuan", [](ProdukInput& p) { p.stok_awal = 5; }, "Pilih satuan untuk stok awal"},
      {"stok awal satuan lain",
       [](ProdukInput& p) {
         // PAK exists as a unit but is not one of this product's two, so its conversion to base
         // units is unknown.
         p.stok_awal = 5;
         p.stok_awal_id_satuan = kPak;
       },
       "Satuan stok awal harus salah satu satuan produk"},
  };
  // Taken after the older product was stored, so its rows belong to the state that must stay
  // unchanged.
  auto before = written();
  for (const RefusalCase& c : cases) {
    // A new valid input each time, so the changes of earlier cases do not pile up.
    ProdukInput input = valid();
    c.change(input);
    auto r = create_product(db_, test::kAdmin, input);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
    EXPECT_EQ(written(), before) << c.name;
  }
  // A cashier, an admin who was deactivated and an id that belongs to nobody. The name is empty as
  // well, so the role must be checked before the input.
  for (std::int64_t actor : {test::kKasir, test::kInactiveAdmin, std::int64_t{0}}) {
    ProdukInput input = valid();
    input.nama_produk = "";
    auto r = create_product(db_, actor, input);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Aksi ini hanya untuk Admin");
  }
  EXPECT_EQ(written(), before);
}

TEST_F(ProdukCreate, OpeningStockInAPackUnitPostsBaseUnitsAMovementAndALayerAtTheSmallestUnitPrice) {
  // The pack costs 11,500, less than 12 x 1,000, so the value of the stock layer below reveals
  // which price was used. Its selling price of 0 tests that no audit row is written for it.
  ProdukInput input = product("GLA-1", "Gula", {unit(kPcs, 1, 1'000, 1'500), unit(kBox, 12, 11'500, 0)});
  input.stok_awal = 5;
  input.stok_awal_id_satuan = kBox;
  std::int64_t id = create(input);

  // 5 packs x 12 = 60 base units.
  EXPECT_EQ(rows("SELECT stok_dasar, is_active FROM data_produk"), (std::vector<std::string>{"60|1"}));
  // The movement keeps the unit that was chosen, 2, but its quantity is already in base units. The
  // last column is a comparison, and 1 means that both timestamps are equal.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi, tanggal = created_at FROM stok_masuk"),
            (std::vector<std::string>{std::to_string(id) + "|2|60|stok_awal|GLA-1|1"}));
  // The layer is held in the smallest unit and valued at that unit's price: 60 x 1,000 = 60,000,
  // not 5 x 11,500 = 57,500.
  EXPECT_EQ(rows("SELECT id_satuan, jumlah_awal, jumlah_sisa, nilai_awal, sumber, keterangan FROM stok_batch_fifo"),
            (std::vector<std::string>{"1|60|60|60000|stok_awal|Stok awal"}));
  // Price audits only for the nonzero first prices.
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, sumber, no_referensi, user_id FROM audit_harga_beli"),
            (std::vector<std::string>{"1|0|1000|master|GLA-1|1", "2|0|11500|master|GLA-1|1"}));
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, sumber, user_id FROM audit_harga_jual"),
            (std::vector<std::string>{"1|0|1500|master|1"}));
  EXPECT_EQ(audit_rows(),
            (std::vector<test::AuditRow>{{test::kAdmin, "produk.create", "data_produk", std::to_string(id),
                                          R"({"kode":"GLA-1","nama":"Gula","satuan":2,"stok_awal_dasar":60})"}}));
  // Each underscore in LIKE matches exactly one character, so this checks the shape of the
  // timestamp without depending on the clock.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_harga_beli WHERE created_at LIKE '____-__-__ __:__:__'"),
            (std::vector<std::string>{"2"}));
}

TEST_F(ProdukCreate, StoresTheNormalisedProduct) {
  // Runs of white space inside the name, including the no-break and the ideographic space, shrink
  // to one plain space. The code is only trimmed.
  ProdukInput input = product("  KP/01.a_b ", "  Kopi \u00A0  Bubuk\u3000 Hitam ",
                              {unit(kPcs, 1, 0, 5'000, "   "), unit(kBox, 10, 0, 0, " 899-A ")});
  // The brand is trimmed at its ends but keeps its inner double space, unlike the name.
  input.merk = "  Kapal  Api ";
  input.is_active = false;
  // Discounts are rounded to two decimals. 12.125 lies exactly halfway and goes up to 12.13; 7.777
  // becomes 7.78.
  input.satuan[0].diskon = 12.125;
  input.satuan[1].diskon = 7.777;
  input.satuan[0].id = 555;  // ignored on creation
  input.stok_awal = 0;
  input.stok_awal_id_satuan = 99;  // not looked at without opening stock
  std::int64_t id = create(input);
  EXPECT_EQ(rows("SELECT kode_produk, nama_produk, merk, is_active, stok_dasar FROM data_produk"),
            (std::vector<std::string>{"KP/01.a_b|Kopi Bubuk Hitam|Kapal  Api|0|0"}));
  // A barcode of spaces is stored as NULL, so it takes up no place among the codes. The first
  // column confirms that the given id of 555 was not used.
  EXPECT_EQ(rows("SELECT id != 555, id_satuan, kode_produk, konversi, diskon FROM data_produk_satuan ORDER BY id"),
            (std::vector<std::string>{"1|1|NULL|1|12.13", "1|2|899-A|10|7.78"}));
  EXPECT_TRUE(rows("SELECT * FROM stok_masuk").empty());
  EXPECT_TRUE(rows("SELECT * FROM stok_batch_fifo").empty());
  // Both purchase prices are 0, so there is no first price to record.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM audit_harga_beli"), (std::vector<std::string>{"0"}));
  EXPECT_EQ(detail(id).satuan[0].diskon, 12.13);
}

TEST_F(ProdukCreate, BoundaryValuesPass) {
  // Values that sit on their limits: 50 characters of code, 150 of name, 100 of brand, the highest
  // price, the largest conversion and a discount of 100.
  ProdukInput input = product(std::string(50, 'K'), std::string(150, 'N'),
                              {unit(kPcs, 1, 9'999'999'999, 9'999'999'999), unit(kBox, 1'000'000)});
  input.merk = std::string(100, 'M');
  input.satuan[0].diskon = 100;
  input.stok_awal = 1'000'000'000;
  input.stok_awal_id_satuan = kBox;
  std::int64_t id = create(input);
  // The largest opening stock times the largest conversion is 10^9 x 10^6 = 10^15, which needs
  // 64-bit arithmetic all the way to the stored column.
  EXPECT_EQ(detail(id).stok_dasar, 1'000'000'000'000'000);
}

TEST_F(ProdukCreate, AFailureOnTheSecondUnitRowLeavesNothing) {
  db_.exec(
      "CREATE TRIGGER fail_second_unit BEFORE INSERT ON data_produk_satuan WHEN NEW.id_satuan = 2 "
      "BEGIN SELECT RAISE(ABORT, 'unit row refused'); END");
  auto before = written();
  ProdukInput input = valid();
  // Opening stock is requested too, so a save that carried on after the failed unit would also
  // leave movement and layer rows behind.
  input.stok_awal = 1;
  input.stok_awal_id_satuan = kPcs;
  auto r = create_product(db_, test::kAdmin, input);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "unit row refused");
  EXPECT_EQ(written(), before);
  // A transaction left open here would swallow the next write on this connection.
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(ProdukCreate, InsideAnOpenTransactionAFailedProductKeepsTheCallersEarlierRows) {
  db_.exec(
      "CREATE TRIGGER fail_second_unit BEFORE INSERT ON data_produk_satuan WHEN NEW.id_satuan = 2 "
      "BEGIN SELECT RAISE(ABORT, 'unit row refused'); END");
  // The caller's own transaction. create_product has to work inside it without committing it or
  // rolling it back.
  Transaction txn(db_, Transaction::Mode::Immediate);
  std::int64_t first = create(product("A-1", "Produk A", {unit(kPcs, 1, 100, 200)}));
  // RAISE(ABORT) undoes only the statement that failed. The rows already written for this second
  // product must be taken back by create_product itself, while product A stays.
  auto second = create_product(db_, test::kAdmin, valid());
  ASSERT_FALSE(second);
  ASSERT_TRUE(db_.in_transaction());
  txn.commit();
  EXPECT_EQ(rows("SELECT id_produk, kode_produk FROM data_produk"),
            (std::vector<std::string>{std::to_string(first) + "|A-1"}));
  // Only the unit of product A remains; the first unit of the failed product is gone too.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM data_produk_satuan"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(rows("SELECT aksi FROM audit_log"), (std::vector<std::string>{"produk.create"}));
}

TEST_F(ProdukCreate, ACodeTakenBetweenCheckAndInsertGetsTheUniqueMessage) {
  // Another save stores the code right before this insert, after the checks passed.
  db_.exec(
      "CREATE TEMP TRIGGER take_code BEFORE INSERT ON main.data_produk WHEN NEW.kode_produk = 'KODE-3' "
      "BEGIN INSERT INTO data_produk (kode_produk, nama_produk) VALUES ('KODE-3', 'Lain'); END");
  auto before = written();
  auto r = create_product(db_, test::kAdmin, product("KODE-3", "Kedua", {unit(kPcs, 1)}));
  ASSERT_FALSE(r);
  // The constraint error is turned into the same kind of message the user gets from a check, not
  // SQLite's own text.
  EXPECT_EQ(r.error(), "Kode produk sudah dipakai produk lain");
  // The row inserted by the trigger disappears as well, since it is part of the save that failed.
  EXPECT_EQ(written(), before);
}

}  // namespace
}  // namespace orven::db
