/*
 * Checks how carts are put on hold, listed, taken back and deleted. Saving stores the cart text as
 * received, and loading parses it, returns it and removes the row, so a cart can be taken once. A
 * load that fails to parse leaves its row in place. save and load go through the commands, whereas
 * stored writes a row directly to get a cart into the table that saving would refuse. The clock is
 * pinned, because draft codes are made from the time of day.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "db/kasir/kasir_fixture.h"
#include "db/store/connection.h"
#include "test_support/pinned_clock.h"

namespace orven::db {
namespace {

using Rows = std::vector<std::string>;

class KasirPending : public test::KasirTest {
 protected:
  // 14:05:09 is what gives the draft code DRF-140509.
  KasirPending() : clock_("2025-03-10 14:05:09") {}

  std::int64_t save(const std::string& cart, const std::string& member = "UMUM", double total = 0) {
    Json id = run("db_save_pending", {{"cartJson", cart}, {"namaMember", member}, {"catatan", ""}, {"total", total}});
    // After a failed save the reply is null and this gives 0, which the tests take as "not saved".
    return id.is_number_integer() ? id.get<std::int64_t>() : 0;
  }
  // Hands back the result unchecked, since several tests expect the load to fail.
  Result<Json> load(std::int64_t id) { return app_.run("db_load_pending", {{"pendingId", id}}); }
  // A row written straight into the table.
  std::int64_t stored(const std::string& cart) {
    run("db_get_pending_list", Json::object());  // the table is made on first use
    db_.query("INSERT INTO penjualan_pending (kode_draft, cart_json) VALUES ('DRF-000000', ?1)").bind_all(cart).run();
    return db_.last_insert_id();
  }

  test::PinnedClock clock_;
};

TEST_F(KasirPending, AHeldCartIsListedAndComesBackOnceAsItWasSaved) {
  // Written without spaces because the loaded cart is compared as dumped text, which also shows
  // that the order of the keys is kept.
  const std::string cart = R"([{"id_produk":3,"id_satuan":null,"qty":2.5,"harga_jual":1000,"manual_price":true}])";
  std::int64_t id = save(cart, "Ani", 2'500.5);
  Json list = run("db_get_pending_list", Json::object());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], id);
  EXPECT_EQ(list[0]["kode_draft"], "DRF-140509");
  EXPECT_EQ(list[0]["nama_member"], "Ani");
  EXPECT_EQ(list[0]["catatan"], "");
  EXPECT_EQ(list[0]["total"], 2'500.5);
  // Six fields and no more: the list does not carry the cart itself.
  EXPECT_EQ(list[0].size(), 6u);
  EXPECT_EQ(rows("SELECT cart_json FROM penjualan_pending"), Rows{cart}) << "stored exactly as received";

  auto loaded = load(id);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->dump(), R"({"cart":)" + cart + R"(,"nama_member":"Ani","catatan":""})");
  EXPECT_TRUE(run("db_get_pending_list", Json::object()).empty());
  auto again = load(id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Query returned no rows");
}

TEST_F(KasirPending, CartsHeldInTheSameSecondShareTheirCodeButNotTheirId) {
  std::int64_t a = save(R"(["a"])");
  std::int64_t b = save(R"(["b"])");
  EXPECT_NE(a, b);
  EXPECT_EQ(rows("SELECT kode_draft FROM penjualan_pending"), (Rows{"DRF-140509", "DRF-140509"}));
  // Taken back in the reverse order of saving, so the id must pick the cart, not its age or its
  // code.
  EXPECT_EQ(load(b)->at("cart"), Json::array({"b"}));
  EXPECT_EQ(load(a)->at("cart"), Json::array({"a"}));
}

TEST_F(KasirPending, TheListShowsTheFiftyNewestWithRealTotals) {
  for (int i = 0; i < 55; ++i) save(fmt::format("[{}]", i), "UMUM", i);
  // Under the pinned clock the carts would share one time. Here the id becomes the minute, so a
  // higher id is newer.
  db_.exec("UPDATE penjualan_pending SET created_at = printf('2025-03-10 10:%02d:00', id)");
  db_.exec(
      "INSERT INTO penjualan_pending (kode_draft, cart_json, nama_member, catatan, total) "
      "VALUES ('DRF-NULL', '[]', NULL, NULL, 100)");
  db_.exec("UPDATE penjualan_pending SET created_at = '2025-03-10 11:00:00' WHERE kode_draft = 'DRF-NULL'");
  Json list = run("db_get_pending_list", Json::object());
  // Of the 56 carts the list keeps DRF-NULL, the newest, and then ids 55 down to 7. Cart 55 was
  // saved with i = 54, hence its total of 54.0.
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(
      list[0].dump(),
      R"({"id":56,"kode_draft":"DRF-NULL","nama_member":"","catatan":"","total":100.0,"created_at":"2025-03-10 11:00:00"})");
  EXPECT_EQ(list[1]["id"], 55);
  EXPECT_EQ(list[49]["id"], 7);
  EXPECT_EQ(list[1]["total"], 54.0);
}

TEST_F(KasirPending, ACartThatDoesNotParseStaysStoredAndCanOnlyBeDeleted) {
  // Stored by an older program: saving refuses such a cart now.
  std::int64_t broken = stored("[{\"id_produk\": 1,");
  // This is well-formed JSON, refused for its depth alone: 100 levels against a limit of 64.
  std::int64_t deep = stored(std::string(100, '[') + std::string(100, ']'));
  auto r = load(broken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().substr(0, 17), "Parse cart JSON: ");
  EXPECT_NE(r.error().find("parse error"), std::string::npos) << r.error();
  auto d = load(deep);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "Parse cart JSON: nesting deeper than 64 levels");
  // Both failed loads left their rows, so the carts are still listed.
  EXPECT_EQ(run("db_get_pending_list", Json::object()).size(), 2u);

  EXPECT_TRUE(run("db_delete_pending", {{"pendingId", broken}}).is_null());
  EXPECT_TRUE(run("db_delete_pending", {{"pendingId", 4242}}).is_null()) << "no such id is no error";
  EXPECT_EQ(rows("SELECT id FROM penjualan_pending"), Rows{std::to_string(deep)});
}

TEST_F(KasirPending, ADatabaseWithoutTheTableGainsItOnSaveAndList) {
  db_.exec("DROP TABLE penjualan_pending");
  EXPECT_TRUE(run("db_get_pending_list", Json::object()).empty());
  // Dropped again because the list call has just made the table anew, and saving must be able to
  // do so by itself.
  db_.exec("DROP TABLE penjualan_pending");
  EXPECT_GT(save("[]"), 0);
  const std::string invalid = "invalid args `namaMember` for command `db_save_pending`";
  EXPECT_EQ(refusal("db_save_pending", {{"cartJson", "[]"}, {"namaMember", nullptr}, {"catatan", ""}, {"total", 0}})
                .substr(0, invalid.size()),
            invalid);
}

TEST_F(KasirPending, OfTwoLoadsOfOneCartExactlyOneGetsIt) {
  // Which thread comes first changes from run to run, so the race is repeated with a new cart each
  // round.
  for (int round = 0; round < 10; ++round) {
    std::int64_t id = save(R"(["x"])");
    std::atomic<int> got{0};
    std::atomic<int> missed{0};
    std::latch start(2);
    auto taker = [&] {
      // Each thread opens its own connection, so the two loads meet in the database and not on a
      // shared db_.
      Db db = open_db_connection(app_.app());
      // Neither thread goes on until both have their connection open, which brings the two loads
      // close together.
      start.arrive_and_wait();
      auto r = load_pending(db, id);
      if (r)
        ++got;
      else if (r.error() == "Query returned no rows")
        ++missed;
    };
    std::thread a(taker), b(taker);
    a.join();
    b.join();
    // Any error other than "Query returned no rows" raises neither counter, so a load that failed
    // for another reason would show here or in the next check.
    EXPECT_EQ(got.load(), 1) << "round " << round;
    EXPECT_EQ(missed.load(), 1) << "round " << round;
  }
}

TEST_F(KasirPending, SavingRefusesWhatTheLoadCouldNotTakeBackAndWritesNothing) {
  // This is 2^53 - 1, the largest total accepted; the case with 2^53 is just past it.
  const double kLargest = 9007199254740991.0;
  struct Case {
    std::string what;
    std::string cart;
    Json total;
    std::string catatan;
    std::string refusal;  // empty: the load's own text for this cart
  };
  // The note with U+0000 is built with its length, 3, since a plain literal would end at the zero
  // byte.
  const std::vector<Case> cases = {
      {"cut short", "[{\"id_produk\": 1,", 0, "", ""},
      {"not JSON", "keranjang", 0, "", ""},
      {"nesting past the body reader's bound", std::string(100, '[') + std::string(100, ']'), 0, "", ""},
      {"empty text", "", 0, "", ""},
      {"a negative total", "[]", -1, "", "Total tidak valid"},
      {"a total of 2^53", "[]", 9007199254740992.0, "", "Total tidak valid"},
      {"a total of 1e300", "[]", 1e300, "", "Total tidak valid"},
      {"U+0000 in the note", "[]", 0, std::string("a\0b", 3), "Catatan tidak boleh berisi karakter kontrol"},
  };
  for (const Case& c : cases) {
    std::string expected = c.refusal;
    // For a cart that does not parse, the expected text is fetched by storing the cart directly
    // and loading it, so saving must refuse with the very words the load would use.
    if (expected.empty()) {
      std::int64_t id = stored(c.cart);
      auto loaded = load(id);
      ASSERT_FALSE(loaded) << c.what;
      expected = loaded.error();
      ASSERT_EQ(expected.rfind("Parse cart JSON: ", 0), 0U) << expected;
    }
    // Taken after stored() has added its row, so the comparison below sees only what the refused
    // save did.
    Rows before = rows("SELECT * FROM penjualan_pending");
    EXPECT_EQ(refusal("db_save_pending",
                      {{"cartJson", c.cart}, {"namaMember", "UMUM"}, {"catatan", c.catatan}, {"total", c.total}}),
              expected)
        << c.what;
    EXPECT_EQ(rows("SELECT * FROM penjualan_pending"), before) << c.what;
  }
  std::int64_t largest = save("[]", "UMUM", kLargest);
  ASSERT_GT(largest, 0);
  // Read from the table itself, to show that the limit is stored without losing its last digit.
  auto q = db_.query("SELECT total FROM penjualan_pending WHERE id = ?1");
  q.bind_all(largest);
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.real(0), kLargest);
}

}  // namespace
}  // namespace orven::db
