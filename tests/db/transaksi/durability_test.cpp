// The real program, killed without warning while the counter posts sales:
// every sale it confirmed is still there with its lines and movements, no
// sale is half written, the stock adds up and the file is sound.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "db/fifo.h"
#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/stock_postings.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::db {
namespace {

constexpr std::int64_t kStart = 1'000'000;

struct Posted {
  std::string id;
  std::size_t lines = 0;
};

TEST(CheckoutDurability, EveryConfirmedSaleSurvivesAKillInTheMiddleOfPosting) {
  test::TempDir dir;
  const auto data = dir.path() / "data";
  std::vector<std::int64_t> products;
  std::string ticket;
  {
    test::Program program(data, test::free_port());
    ticket = test::set_up_shop(program).admin_ticket;
    Db db = Db::open(test::own_path(data / "pos.db"));
    Transaction txn(db);
    for (int i = 0; i < 3; ++i) {
      std::int64_t id = test::add_product(db, fmt::format("P-{}", i), fmt::format("Produk {}", i), 0,
                                          {{1, 1, 900 + i * 100, 1'000 + i * 100}, {2, 12, 10'000, 11'000}});
      test::open_stock(db, id, kStart);
      products.push_back(id);
    }
    txn.commit();
  }

  std::mt19937 rng(7);
  std::vector<Posted> confirmed;
  int refused = 0;
  for (int round = 0; round < 4; ++round) {
    test::Program program(data, test::free_port());
    std::atomic<bool> stop{false};
    std::atomic<int> posted_this_round{0};
    std::thread counter([&] {
      std::mt19937 cart_rng(static_cast<unsigned>(round));
      while (!stop) {
        Json items = Json::array();
        std::int64_t total = 0;
        std::size_t lines = 1 + cart_rng() % 3;
        for (std::size_t l = 0; l < lines; ++l) {
          std::int64_t id = products[cart_rng() % products.size()];
          bool pak = cart_rng() % 4 == 0;
          std::int64_t harga = pak ? 11'000 : 1'000;
          std::int64_t jumlah = 1 + cart_rng() % 5;
          items.push_back({{"id_produk", id},
                           {"id_satuan", pak ? 2 : 1},
                           {"harga_jual", harga},
                           {"jumlah", jumlah},
                           {"subtotal", harga * jumlah}});
          total += harga * jumlah;
        }
        Json body = {{"data",
                      {{"actor_id", 1},
                       {"total_harga", total},
                       {"diskon", 0},
                       {"bayar", total},
                       {"diterima", total},
                       {"items", items}}}};
        test::Answer a = program.call("db_checkout", body.dump(), ticket);
        if (a.status == 200) {
          confirmed.push_back({a.body["id_penjualan"].get<std::string>(), lines});
          ++posted_this_round;
        } else if (a.status != 0) {
          ++refused;
        } else {
          return;  // the program is gone
        }
      }
    });
    // A slow machine (the sanitizer build) posts fewer sales in a given time:
    // each round first waits for two confirmed sales of its own, then kills
    // the program at a random moment of the postings that follow.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (posted_this_round < 2 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 400));
    program.stop(SIGKILL);
    stop = true;
    counter.join();
  }
  EXPECT_EQ(refused, 0);
  ASSERT_GT(confirmed.size(), 4u) << "the rounds posted too little to prove anything";

  Db db = Db::open(test::own_path(data / "pos.db"));
  EXPECT_EQ(db.query("PRAGMA integrity_check").first_text(), "ok");
  for (const Posted& p : confirmed) {
    SCOPED_TRACE(p.id);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan WHERE id_penjualan = ?1").bind_all(p.id).single_int64(), 1);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan_detail WHERE id_penjualan = ?1").bind_all(p.id).single_int64(),
              static_cast<std::int64_t>(p.lines));
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM stok_keluar WHERE no_referensi = ?1").bind_all(p.id).single_int64(),
              static_cast<std::int64_t>(p.lines));
  }
  // A sale is whole or absent: every stored sale has lines, each with its slices and movement.
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan p WHERE NOT EXISTS "
                     "(SELECT 1 FROM penjualan_detail d WHERE d.id_penjualan = p.id_penjualan)")
                .single_int64(),
            0);
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM penjualan_detail").single_int64(),
            db.query("SELECT COUNT(*) FROM stok_keluar WHERE sumber = 'penjualan'").single_int64());
  for (std::int64_t id : products) {
    std::int64_t sold = db.query(
                              "SELECT COALESCE(SUM(jumlah * konversi_copy), 0) FROM penjualan_detail "
                              "WHERE id_produk = ?1")
                            .bind_all(id)
                            .single_int64();
    EXPECT_EQ(db.query("SELECT stok_dasar FROM data_produk WHERE id_produk = ?1").bind_all(id).single_int64(),
              kStart - sold);
  }
  EXPECT_TRUE(check_fifo_consistency(db).empty());
}

}  // namespace
}  // namespace orven::db
