/*
 * Posts purchases through create_purchase and reads the result back with SQL: header, lines,
 * stock-in rows, stock, cost layers, buying prices and audit rows. Requests come from the
 * fixture's builders and go either through post, which expects success, or through refused, which
 * expects an error text and unchanged tables. Expected rows are written as columns joined by a
 * bar, with NULL spelled out. The last two tests go through the named commands with JSON
 * arguments, where decoding comes before the posting rules.
 */
#include <gtest/gtest.h>

#include "base/json_body.h"
#include "db/pembelian.h"
#include "db/pembelian/purchase_fixture.h"
#include "db/produk.h"
#include "db/store/money.h"
#include "test_support/fifo_state.h"

namespace orven::db {
namespace {

using test::UnitPrices;
using Rows = std::vector<std::string>;

// Both products start with no stock, so the quantities and layers a test reads come from its own
// postings.
class PurchasePosting : public test::PurchaseTest {
 protected:
  // Each unit is given as unit id, base units it holds, buying price and selling price. Most tests
  // buy at these same buying prices, so a price audit row appears just where a test pays something
  // else.
  PurchasePosting() {
    // PCS (1) and BOX (2, of 12) of one product; a one-unit product.
    gula_ = test::add_product(db_, "P-GULA", "Gula", 0, {{1, 1, 1'000, 1'500}, {2, 12, 12'000, 17'000}});
    kopi_ = test::add_product(db_, "P-KOPI", "Kopi", 0, {{1, 1, 500, 800}});
  }
  // Returns the error text for the caller to compare, after checking that every posting table
  // reads the same as before. If the posting goes through, the placeholder text makes the caller's
  // comparison fail too, instead of asking a successful result for its error.
  std::string refused(const PurchaseRequest& r) {
    auto before = snapshot();
    auto id = create_purchase(db_, r, test::kPurchaseAdmin);
    EXPECT_FALSE(id);
    EXPECT_EQ(snapshot(), before) << "a refused posting changed a table";
    return id ? std::string("(posted)") : id.error();
  }
  std::int64_t gula_ = 0;
  std::int64_t kopi_ = 0;
};

// The number is checked alone first and then through a posting, because uniqueness needs a stored
// purchase to clash with.
TEST_F(PurchasePosting, InvoiceNumberIsTrimmedCountedInCharactersAndUniqueWithoutRegardToCase) {
  std::string sixty;
  // The letter takes two bytes in UTF-8, so the 60 characters are 120 bytes. A limit counted in
  // bytes would refuse this number.
  for (int i = 0; i < 60; ++i) sixty += "é";
  EXPECT_EQ(check_invoice_number(sixty).value(), sixty);
  EXPECT_EQ(check_invoice_number(sixty + "x").error(), "No faktur maksimal 60 karakter");
  EXPECT_EQ(check_invoice_number(" \t\n ").error(), "No faktur wajib diisi");
  // U+3000 is the ideographic space, so trimming has to know more than the ASCII blanks.
  EXPECT_EQ(check_invoice_number(" \u3000PBL/1 ").value(), "PBL/1");

  std::int64_t id = post(request("  Inv-A1 ", {item(kopi_, 1, 1, 500)}));
  // The stored number loses its outer blanks but keeps its case; case is ignored just when numbers
  // are compared.
  EXPECT_EQ(rows("SELECT no_faktur FROM pembelian"), Rows{"Inv-A1"});
  // The message quotes the number as sent now, not the stored spelling it clashes with.
  EXPECT_EQ(refused(request("INV-a1", {item(kopi_, 1, 1, 500)})), "No faktur INV-a1 sudah dipakai pembelian lain");
  // A voided purchase keeps its number.
  db_.query("UPDATE pembelian SET status = 'void' WHERE id_pembelian = ?1").bind_all(id).run();
  EXPECT_EQ(refused(request("inv-A1", {item(kopi_, 1, 1, 500)})), "No faktur inv-A1 sudah dipakai pembelian lain");
  // The number check itself comes before the transaction and is the edit's too.
  EXPECT_EQ(refused(request("", {})), "No faktur wajib diisi");
}

// Several requests break two rules at once, and the message that comes back shows which check runs
// first.
TEST_F(PurchasePosting, HeaderChecksComeInTheirOrder) {
  std::vector<PembelianDetailItem> many(500, item(kopi_, 1, 1, 500));
  // This request has no items either, so the amounts are checked before the item count.
  EXPECT_EQ(refused(request("F-1", {}, -1, 0)), "Diskon dan bayar tidak boleh negatif");
  EXPECT_EQ(refused(request("F-1", {item(kopi_, 1, 1, 500)}, 0, -1)), "Diskon dan bayar tidak boleh negatif");
  EXPECT_EQ(refused(request("F-1", {})), "Item pembelian kosong");
  auto too_many = many;
  // The 501st line names a product that does not exist, yet the refusal is about the count: the
  // limit is applied before the lines are checked.
  too_many.push_back(item(999, 1, 0, 0));  // never looked at
  EXPECT_EQ(refused(request("F-1", too_many)), "Terlalu banyak item dalam satu pembelian (maksimal 500)");
  auto no_supplier = request("F-1", {item(kopi_, 1, 1, 500)});
  no_supplier.id_supplier = 999;
  EXPECT_EQ(refused(no_supplier), "Supplier tidak ditemukan (mungkin sudah dihapus)");

  // Exactly 500 lines are allowed. Each is 1 × 500, which gives a total of 250,000 and a stock of
  // 500.
  std::int64_t id = post(request("F-500", many));
  EXPECT_EQ(rows("SELECT total_item, total_harga FROM pembelian WHERE id_pembelian = " + std::to_string(id)),
            Rows{"500|250000"});
  EXPECT_EQ(stock(kopi_), 500);
}

// The bad line is third, after two good ones, so the message must count from 1 and the good lines
// must leave nothing behind.
TEST_F(PurchasePosting, EachLineIsRefusedWithItsNumberNameAndProblem) {
  struct Case {
    PembelianDetailItem bad;
    // The text after the line's number and name; the loop builds the rest of the message.
    std::string problem;
  };
  // Changes one field of a finished item and leaves its subtotal as computed before. A quantity of
  // 0 therefore still carries a subtotal of 500, and the expected message shows that the field
  // checks come before the subtotal comparison.
  auto with = [&](PembelianDetailItem it, auto change) {
    change(it);
    return it;
  };
  // Twice this price does not fit in 64 bits, so the price must be refused before it is multiplied
  // by the quantity.
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // A buying price is held to kMaxHarga, so kMaxRupiah itself is already refused there. In the
  // mismatch case 3 × 500 is 1,500 but 1,501 is sent. The product 'Kopi' has unit 1 alone, so
  // asking for its unit 2 gives the same message as the unknown product 777.
  const Case cases[] = {
      {with(item(kopi_, 1, 1, 500), [](auto& i) { i.qty = 0; }), "jumlah tidak valid"},
      {with(item(kopi_, 1, 1, 500), [](auto& i) { i.qty = 1'000'001; }), "jumlah tidak valid"},
      {with(item(kopi_, 1, 1, 500), [](auto& i) { i.harga_beli = 0; }), "harga beli tidak valid"},
      {with(item(kopi_, 1, 1, 500), [](auto& i) { i.harga_jual = -1; }), "harga jual tidak boleh negatif"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.harga_beli = kMax; }), "harga beli tidak valid"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.harga_beli = kMaxRupiah + 1; }), "harga beli tidak valid"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.harga_jual = kMaxRupiah + 1; }), "harga jual tidak valid"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.subtotal = kMaxRupiah + 1; }), "subtotal tidak valid"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.harga_beli = kMaxRupiah; }), "harga beli tidak valid"},
      {with(item(kopi_, 1, 2, 500), [&](auto& i) { i.harga_beli = kMaxHarga + 1; }), "harga beli tidak valid"},
      {with(item(kopi_, 1, 3, 500), [](auto& i) { i.subtotal += 1; }), "subtotal tidak sesuai harga beli × jumlah"},
      {item(kopi_, 2, 1, 500), "produk/satuan tidak ditemukan (mungkin sudah dihapus)"},
      {item(777, 1, 1, 500), "produk/satuan tidak ditemukan (mungkin sudah dihapus)"},
  };
  for (const Case& c : cases) {
    PembelianDetailItem named = c.bad;
    // The message must show the name sent with the line, not the stored product name.
    named.nama_produk = "Nama Kiriman";
    auto r = request("F-1", {item(gula_, 1, 1, 1'000), item(kopi_, 1, 1, 500), named});
    EXPECT_EQ(refused(r), "Item #3 (Nama Kiriman): " + c.problem);
  }
  // A base quantity beyond 64 bits.
  std::int64_t huge = test::add_product(db_, "P-H", "Huge", 0, {{1, kMax / 2, 1, 0}});
  // The money is small, 3 × 1, so the price checks pass. The base quantity is 3 × (kMax / 2),
  // which overflows.
  EXPECT_EQ(refused(request("F-1", {item(huge, 1, 3, 1, "Huge")})), "Item #1 (Huge): nilai terlalu besar");
  // Inactive products can be bought.
  db_.query("UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1").bind_all(kopi_).run();
  post(request("F-2", {item(kopi_, 1, 1, 500)}));
}

// Lines of 2 × 24,000, 10 × 500 and 5 × 500 make 48,000 + 5,000 + 2,500 = 55,500. The header keeps
// that total before the discount of 1,000.
TEST_F(PurchasePosting, ThePostingWritesHeaderLinesMovementsStockAndLayers) {
  auto gula_box = item(gula_, 2, 2, 24'000, "dikirim");
  gula_box.konversi = 99;  // the page's conversion and names are not read
  gula_box.nama_satuan = "dikirim";
  // Unlike the conversion and the names, the selling price sent with the line is stored, as the
  // detail row below shows.
  gula_box.harga_jual = 30'000;
  gula_box.id_produk_satuan = 55;
  auto r = request("F-1", {gula_box, item(kopi_, 1, 10, 500), item(kopi_, 1, 5, 500)}, 1'000, 10'000);
  // The due date is trimmed and its month and day padded, so it is stored as 2030-01-05.
  r.jatuh_tempo = " 2030-1-5 ";
  std::int64_t id = post(r);
  EXPECT_EQ(rows("SELECT id_supplier, total_item, total_harga, no_faktur, diskon, bayar, status, is_synced, "
                 "jatuh_tempo, created_at = updated_at FROM pembelian"),
            Rows{std::to_string(supplier_) + "|3|55500|F-1|1000|10000|selesai|0|2030-01-05|1"});
  // The two lines of the same product stay separate rows in the order sent. The unit's name and
  // its conversion of 12 come from the database; the 99 sent would have given 198 pieces.
  EXPECT_EQ(
      rows("SELECT id_pembelian, id_produk, nama_produk_copy, nama_satuan_copy, konversi_copy, harga_copy, "
           "harga_jual_copy, id_satuan, harga_beli, jumlah, subtotal, is_synced FROM pembelian_detail"),
      (Rows{std::to_string(id) + "|" + std::to_string(gula_) + "|Gula|SATUAN-2|12.0|24000.0|30000|2|24000|2|48000|0",
            std::to_string(id) + "|" + std::to_string(kopi_) + "|Kopi|PCS|1.0|500.0|0|1|500|10|5000|0",
            std::to_string(id) + "|" + std::to_string(kopi_) + "|Kopi|PCS|1.0|500.0|0|1|500|5|2500|0"}));
  // The quantity is in base units, 2 × 12 = 24, while the unit id still names the box that was
  // bought.
  EXPECT_EQ(rows("SELECT id_produk, id_satuan, qty, sumber, no_referensi, tanggal = created_at FROM stok_masuk"),
            (Rows{std::to_string(gula_) + "|2|24|pembelian|F-1|1", std::to_string(kopi_) + "|1|10|pembelian|F-1|1",
                  std::to_string(kopi_) + "|1|5|pembelian|F-1|1"}));
  EXPECT_EQ(stock(gula_), 24);
  EXPECT_EQ(stock(kopi_), 15);
  // Each line makes its own layer, valued at its subtotal: the two lines of 'Kopi' give layers of
  // 10 and 5, not one of 15.
  EXPECT_EQ(test::layers_of(db_, gula_), (std::vector<test::LayerState>{{24, 24, 48'000, 48'000}}));
  EXPECT_EQ(test::layers_of(db_, kopi_), (std::vector<test::LayerState>{{10, 10, 5'000, 5'000}, {5, 5, 2'500, 2'500}}));
  // One audit row covers the whole posting, and its total is the one before the discount.
  EXPECT_EQ(rows("SELECT user_id, aksi, tabel, ref_id, detail FROM audit_log"),
            Rows{"1|pembelian.create|pembelian|" + std::to_string(id) +
                 "|{\"no_faktur\":\"F-1\",\"items\":3,\"total\":55500}"});
}

TEST_F(PurchasePosting, WithoutAnActingUserThePurchasePostsWithoutAuditRowOrPriceAuditUser) {
  // Paying 700 against a stored price of 500 forces a price change. That change is still audited,
  // with a NULL user, while the general audit log stays empty.
  post(request("F-1", {item(kopi_, 1, 1, 700)}), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
  EXPECT_EQ(rows("SELECT harga_lama, harga_baru, sumber, no_referensi, user_id FROM audit_harga_beli"),
            Rows{"500|700|pembelian|F-1|NULL"});
}

// The date is the one thing wrong in the first request, so the refusal is due to it alone. The
// same invoice number then posts, which it could not if the refused attempt had left a header.
TEST_F(PurchasePosting, DueDateIsStoredCanonicalEmptyAsNullAndAMalformedOneUndoesTheWholePosting) {
  auto r = request("F-1", {item(kopi_, 1, 1, 500)}, 0, 0);
  r.jatuh_tempo = "31-12-2030";
  EXPECT_EQ(refused(r), "Jatuh tempo tidak valid (format YYYY-MM-DD)");
  r.jatuh_tempo = "  ";
  post(r);
  EXPECT_EQ(rows("SELECT jatuh_tempo FROM pembelian"), Rows{"NULL"});
  // Paid in full or over: the due date is stored all the same, the rest may be negative.
  auto over = request("F-2", {item(kopi_, 1, 1, 500)}, 0, 900);
  // 900 is paid against 500 due. Both the amount and the date are kept as given, not cut down to
  // what is owed.
  over.jatuh_tempo = "2031-02-03";
  post(over);
  EXPECT_EQ(rows("SELECT bayar, jatuh_tempo FROM pembelian WHERE no_faktur = 'F-2'"), Rows{"900|2031-02-03"});
}

// The first line's price divided by its conversion gives the rounded base price, and each unit's
// price is that base times its own conversion. A box of 12 at 25,000 gives 2,083 a piece, so the
// box itself is stored at 2,083 × 12 = 24,996 and not at the price paid.
TEST_F(PurchasePosting, BuyingPricesFollowTheFirstLineOfEachProduct) {
  struct Case {
    std::string name;
    std::vector<UnitPrices> units;                                            // unit 1 first
    std::vector<std::tuple<std::int64_t, std::int32_t, std::int64_t>> lines;  // unit, qty, price
    Rows prices;                                                              // harga_beli by unit id
    Rows audits;                                                              // lama|baru by unit id
  };
  // In the halves case 10 / 4 = 2.5 becomes 3, and the pack 4 × 3 = 12. Where the first line
  // decides, 24,000 / 12 sets 2,000 and the later line's 2,500 changes no price. In the last case
  // both units already hold the resulting prices, so no audit row is expected.
  const Case cases[] = {
      {"box of 12 at 25,000",
       {{1, 1, 2'000}, {2, 12, 25'000}},
       {{2, 1, 25'000}},
       {"1|2083", "2|24996"},
       {"1|2000|2083", "2|25000|24996"}},
      {"halves away from zero", {{1, 1, 0}, {3, 4, 0}}, {{3, 1, 10}}, {"1|3", "3|12"}, {"1|0|3", "3|0|12"}},
      {"first line decides",
       {{1, 1, 2'500}, {2, 12, 30'000}},
       {{2, 1, 24'000}, {1, 12, 2'500}},
       {"1|2000", "2|24000"},
       {"1|2500|2000", "2|30000|24000"}},
      {"equal price writes nothing", {{1, 1, 2'000}, {2, 12, 24'000}}, {{1, 3, 2'000}}, {"1|2000", "2|24000"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own product, so the prices one case leaves do not reach the next. The
    // codes run from C0, and C2 is looked up again after the loop.
    std::int64_t p = test::add_product(db_, "C" + std::to_string(n), c.name, 0, c.units);
    std::vector<PembelianDetailItem> items;
    for (const auto& [unit, qty, price] : c.lines) items.push_back(item(p, unit, qty, price));
    std::string no = "F-C" + std::to_string(n++);
    post(request(no, items));
    std::string where = " WHERE id_produk = " + std::to_string(p) + " ORDER BY id_satuan";
    EXPECT_EQ(rows("SELECT id_satuan, harga_beli FROM data_produk_satuan" + where), c.prices);
    EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru FROM audit_harga_beli" + where), c.audits);
    // A case without price changes has no audit rows, so the single expected row would not match.
    if (!c.audits.empty()) {
      EXPECT_EQ(rows("SELECT DISTINCT sumber, no_referensi, user_id FROM audit_harga_beli" + where),
                Rows{"pembelian|" + no + "|1"});
    }
  }
  // The first-line-decides product: one stock rise of 24, two stock-in rows of
  // 12 and two layers valued by their own lines.
  std::int64_t p = db_.query("SELECT id_produk FROM data_produk WHERE kode_produk = 'C2'").single_int64();
  // One box of 12 plus 12 single pieces.
  EXPECT_EQ(stock(p), 24);
  EXPECT_EQ(rows("SELECT qty FROM stok_masuk WHERE id_produk = " + std::to_string(p)), (Rows{"12", "12"}));
  // Layers keep what was paid: 24,000 for the box and 12 × 2,500 = 30,000 for the pieces, although
  // only the first line set the unit prices.
  EXPECT_EQ(test::layers_of(db_, p),
            (std::vector<test::LayerState>{{12, 12, 24'000, 24'000}, {12, 12, 30'000, 30'000}}));
}

// A unit's buying price has the product writer's bound, 9,999,999,999, so a
// product a purchase priced can still be saved, and its CSV read back.
TEST_F(PurchasePosting, AUnitPriceBeyondSixtyFourBitsOrTheProductWritersBoundIsRefused) {
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t p = test::add_product(db_, "P-X", "X", 0, {{1, 1, 0}, {2, kMax / 4, 0}});
  // The piece costs just 5, but pricing it also prices the pack, and 5 × (kMax / 4) exceeds 64
  // bits.
  EXPECT_EQ(refused(request("F-1", {item(p, 1, 1, 5)})), "Item #1 (X): harga beli tidak valid");
  // A pack of 1,000 priced from its piece past the bound. The product's first
  // line sets the prices.
  std::int64_t y = test::add_product(db_, "P-Y", "Y", 0, {{1, 1, 0}, {2, 1'000, 0}});
  // 10,000,000 × 1,000 is 10,000,000,000, one above the bound. The valid first line belongs to
  // another product, so it does not shield the second.
  EXPECT_EQ(refused(request("F-1", {item(kopi_, 1, 1, 500), item(y, 1, 1, 10'000'000)})),
            "Item #2 (Y): harga beli tidak valid");
  EXPECT_EQ(refused(request("F-1", {item(kopi_, 1, 1, kMaxHarga + 1)})), "Item #1 (Barang): harga beli tidak valid");
  // The first line gives a pack price of 9,999,999,000, just inside the bound. The second line has
  // the price refused above, but passes because it sets no prices.
  post(request("F-2", {item(y, 1, 1, 9'999'999), item(y, 1, 1, 10'000'000)}));
  EXPECT_EQ(rows("SELECT harga_beli FROM data_produk_satuan WHERE id_produk = " + std::to_string(y) + " ORDER BY id"),
            (Rows{"9999999", "9999999000"}));
  post(request("F-3", {item(kopi_, 1, 1, kMaxHarga)}));
  db_.exec("INSERT INTO kategori (nama_kategori) VALUES ('Minuman')");
  std::int64_t kategori = db_.last_insert_id();
  // The product a purchase priced at the bound is saved unchanged.
  auto detail = app_.run("db_get_produk_detail", {{"id", kopi_}});
  ASSERT_TRUE(detail) << detail.error();
  Json unchanged = test::unchanged_product_args(kopi_, *detail, kategori);
  // Makes sure the price being saved really is the bound itself; otherwise the save would prove
  // nothing about it.
  EXPECT_EQ(unchanged["data"]["satuan"][0]["harga_beli"], kMaxHarga);
  auto saved = app_.run("db_update_produk", unchanged);
  EXPECT_TRUE(saved) << saved.error();
  // Prices are bounded below 2^53, so no number of lines sums past 64 bits.
  auto two = request("F-1", {item(kopi_, 1, 1, kMax / 2 + 1), item(kopi_, 1, 1, kMax / 2 + 1)});
  // Each price is 2^62, so two of them would sum to 2^63, one past the largest signed 64-bit
  // value. The refusal names the first line, before such a sum matters.
  EXPECT_EQ(refused(two), "Item #1 (Barang): harga beli tidak valid");
}

// Of the 10 bought, 5 bring the stock from -5 to 0. The layer holds the other 5, worth 5 × 333 =
// 1,665 of the 3,330 paid.
TEST_F(PurchasePosting, NegativeStockIsFilledFirstAndTheLayerHoldsOnlyTheRest) {
  db_.query("UPDATE data_produk SET stok_dasar = -5 WHERE id_produk = ?1").bind_all(kopi_).run();
  post(request("F-1", {item(kopi_, 1, 10, 333)}));
  EXPECT_EQ(stock(kopi_), 5);
  EXPECT_EQ(test::layers_of(db_, kopi_), (std::vector<test::LayerState>{{5, 5, 1'665, 1'665}}));
}

// ---- through the commands, as the page calls ----

TEST_F(PurchasePosting, TheCommandDecodesItsRecordsAndRefusesAFieldGivenTwice) {
  Json args = {{"idSupplier", supplier_},
               {"noFaktur", "F-1"},
               {"diskon", 0},
               {"bayar", 500},
               {"items", Json::array({item_json(kopi_, 1, 1, 500)})}};
  auto id = run("db_insert_pembelian", args);
  ASSERT_TRUE(id) << id.error();
  EXPECT_TRUE(id->is_number_integer());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);  // no actorId: no audit row

  // The broken variants reuse the invoice number just posted. They still get a decoding message,
  // so the arguments are decoded before the number is checked for a clash.
  auto decimal = args;
  decimal["items"][0]["qty"] = 1.5;
  EXPECT_EQ(run("db_insert_pembelian", decimal).error(),
            "invalid args `items` for command `db_insert_pembelian`: invalid type: floating point `1.5`, expected i32");
  auto wide = args;
  // Above 2,147,483,647, the largest 32-bit value, so it must be refused rather than wrapped into
  // a smaller quantity.
  wide["items"][0]["qty"] = 3'000'000'000LL;
  EXPECT_FALSE(run("db_insert_pembelian", wide));
  auto missing = args;
  missing["items"][0].erase("subtotal");
  EXPECT_EQ(run("db_insert_pembelian", missing).error(),
            "invalid args `items` for command `db_insert_pembelian`: missing field `subtotal`");

  // Written as text because a Json object holds one value per key, so a second qty would be lost
  // before the command saw it.
  std::string body = R"({"idSupplier":)" + std::to_string(supplier_) +
                     R"(,"noFaktur":"F-2","diskon":0,"bayar":0,"items":[{"id_produk":)" + std::to_string(kopi_) +
                     R"(,"nama_produk":"K","id_satuan":1,"nama_satuan":"P","konversi":1,"qty":1,"qty":2,)"
                     R"("harga_beli":500,"harga_jual":0,"subtotal":500}]})";
  app::ParsedBody parsed = app::parse_json_body(body);
  for (const CommandRow& row : pembelian_commands()) {
    if (row.name != "db_insert_pembelian") continue;
    // The handler is called directly to hand it the parser's record of repeated fields beside the
    // value. On this path a bad argument arrives as a thrown ArgError, not as an error result.
    Args repeated("db_insert_pembelian", parsed.value, parsed.repeated);
    try {
      (void)row.handler(repeated, app_.context());
      ADD_FAILURE() << "a repeated field was accepted";
    } catch (const ArgError& e) {
      EXPECT_EQ(std::string(e.what()), "invalid args `items` for command `db_insert_pembelian`: duplicate field `qty`");
    }
  }
  // Only the first call stored a purchase; none of the malformed ones did.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pembelian"), 1);
}

TEST_F(PurchasePosting, SellingPricesChangeTogetherOrNotAtAll) {
  // The command addresses a product's unit by the id of its own row, not by the unit id, so that
  // id is looked up first.
  auto unit_id = [&](std::int64_t produk, std::int64_t satuan) {
    return db_.query("SELECT id FROM data_produk_satuan WHERE id_produk = ?1 AND id_satuan = ?2")
        .bind_all(produk, satuan)
        .single_int64();
  };
  std::int64_t pcs = unit_id(gula_, 1), box = unit_id(gula_, 2);
  auto price = [](std::int64_t id, std::int64_t harga) {
    return Json{{"id_produk_satuan", id}, {"harga_jual", harga}};
  };
  // Without an actor the actorId key is left out altogether instead of being sent as null.
  auto set = [&](Json items, std::optional<std::int64_t> actor = test::kPurchaseAdmin) {
    Json args = {{"items", std::move(items)}};
    if (actor) args["actorId"] = *actor;
    return run("db_update_harga_satuan", args);
  };
  // An empty list succeeds and answers JSON null.
  EXPECT_EQ(set(Json::array()).value(), Json());
  auto before = snapshot();
  // The first price is valid and the second entry fails, so the unchanged snapshot below shows
  // that the first was undone.
  EXPECT_EQ(set(Json::array({price(pcs, 1'600), price(9'999, 1)})).error(), "Satuan produk #9999 tidak ditemukan");
  EXPECT_EQ(set(Json::array({price(pcs, 1'600), price(box, -1)})).error(), "Harga jual tidak boleh negatif");
  EXPECT_EQ(snapshot(), before);

  // The piece is set to the 1,500 it already has, which writes no audit row. The box appears twice
  // and the entries apply in order, 17,000 to 18,000 and then to 0, giving two audit rows. A price
  // of zero is allowed.
  ASSERT_TRUE(set(Json::array({price(pcs, 1'500), price(box, 18'000), price(box, 0)}), std::nullopt));
  EXPECT_EQ(rows("SELECT id_satuan, harga_jual FROM data_produk_satuan WHERE id_produk = " + std::to_string(gula_) +
                 " ORDER BY id_satuan"),
            (Rows{"1|1500", "2|0"}));
  EXPECT_EQ(rows("SELECT id_satuan, harga_lama, harga_baru, user_id, sumber FROM audit_harga_jual ORDER BY id"),
            (Rows{"2|17000|18000|NULL|pembelian", "2|18000|0|NULL|pembelian"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_harga_beli"), 0);  // buying prices untouched
}

}  // namespace
}  // namespace orven::db
