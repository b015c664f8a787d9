// Every report answers from one state of the shop while tills post without
// pause through the real bridge: sales, voids, purchases and returns land
// before, between and during the readers' answers, and each answer holds the
// equalities that any one state of the shop satisfies. Every sale is posted
// today by the one Admin, so the figures of today, this week, this month and
// this year are one figure wherever an answer gives them, and the rows of a
// report sum to its summary.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/store/database.h"
#include "test_support/own_path.h"
#include "test_support/program.h"
#include "test_support/sale_args.h"
#include "test_support/temp_dir.h"

namespace orven::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStateHarga = 10'000;
constexpr std::int64_t kStateHargaBeli = 6'000;
// The readers' answers, every reader in turn: bounded, so the run takes the
// same work on any machine.
constexpr int kStateRounds = 60;

// Money is sent as reals by some answers and integers by others.
double state_figure(const Json& v) { return v.is_null() ? 0.0 : v.get<double>(); }

double state_sum(const Json& rows, const char* field) {
  double sum = 0;
  for (const Json& row : rows) sum += state_figure(row[field]);
  return sum;
}

double state_sum_of_values(const Json& list) {
  double sum = 0;
  for (const Json& v : list) sum += state_figure(v);
  return sum;
}

// What an answer holds that no one state of the shop could: a text for each.
using StateCheck = std::function<void(const Json& answer, std::vector<std::string>& faults)>;

void note_apart(std::vector<std::string>& faults, const char* what, double a, double b) {
  if (a != b) faults.push_back(std::string(what) + ": " + std::to_string(a) + " / " + std::to_string(b));
}

struct StateReader {
  std::string command;
  Json args;
  StateCheck check;
};

class ReadingOneState : public ::testing::Test {
 protected:
  ReadingOneState() : program_(data(), free_port()), shop_(set_up_shop(program_)) {
    std::int64_t kategori =
        posted("db_create_kategori",
               {{"actorId", shop_.admin_id}, {"data", {{"nama_kategori", "Minuman"}, {"urutan", nullptr}}}})
            .get<std::int64_t>();
    for (const char* name : {"Teh", "Kopi"}) {
      Json satuan = Json::array({{{"id", nullptr},
                                  {"id_satuan", 1},
                                  {"harga_beli", kStateHargaBeli},
                                  {"harga_jual", kStateHarga},
                                  {"konversi", 1}}});
      products_.push_back(posted("db_create_produk", {{"actorId", shop_.admin_id},
                                                      {"data",
                                                       {{"kode_produk", std::string("K-") + name},
                                                        {"nama_produk", name},
                                                        {"id_kategori", kategori},
                                                        {"satuan", satuan},
                                                        {"stok_awal", 1'000'000},
                                                        {"stok_awal_id_satuan", 1}}}})
                              .get<std::int64_t>());
    }
    db::Db db = db::Db::open(own_path(data() / "pos.db"));
    db.query("INSERT INTO supplier (nama) VALUES ('PT Sumber')").run();
    supplier_ = db.last_insert_id();
  }

  fs::path data() const { return fs::absolute(dir_ / "data").lexically_normal(); }

  Answer call(const std::string& command, const Json& args) const {
    return program_.call(command, args.dump(), shop_.admin_ticket);
  }

  // The answer of a call that must be taken; throws its refusal.
  Json posted(const std::string& command, const Json& args) const {
    Answer a = call(command, args);
    if (a.status != 200) throw std::runtime_error(command + " refused: " + a.body.dump());
    return a.body;
  }

  std::string sale(std::int64_t product, std::int64_t jumlah) const {
    return posted("db_checkout", cash_sale_args(shop_.admin_id, product, kStateHarga, jumlah))["id_penjualan"]
        .get<std::string>();
  }

  // The four tills, each posting one kind without pause.
  std::vector<std::function<void(int)>> tills() const {
    return {
        [this](int i) { sale(products_[i % 2], 1 + i % 3); },
        [this](int i) {
          posted("db_void_penjualan",
                 {{"actorId", shop_.admin_id}, {"idPenjualan", sale(products_[0], 2)}, {"alasan", "Batal"}});
          (void)i;
        },
        [this](int i) {
          std::int64_t qty = 1 + i % 4;
          posted("db_insert_pembelian", {{"actorId", shop_.admin_id},
                                         {"idSupplier", supplier_},
                                         {"noFaktur", "F-" + std::to_string(i)},
                                         {"diskon", 0},
                                         {"bayar", qty * kStateHargaBeli},
                                         {"items", Json::array({{{"id_produk", products_[1]},
                                                                 {"nama_produk", "Kopi"},
                                                                 {"id_satuan", 1},
                                                                 {"nama_satuan", "PCS"},
                                                                 {"konversi", 1},
                                                                 {"qty", qty},
                                                                 {"harga_beli", kStateHargaBeli},
                                                                 {"harga_jual", kStateHarga},
                                                                 {"subtotal", qty * kStateHargaBeli},
                                                                 {"id_produk_satuan", nullptr}}})},
                                         {"jatuhTempo", nullptr}});
        },
        [this](int i) {
          std::int64_t product = products_[i % 2];
          posted("db_create_retur",
                 {{"data",
                   {{"id_penjualan", sale(product, 3)},
                    {"actor_id", shop_.admin_id},
                    {"alasan", "Rusak"},
                    {"items", Json::array({{{"id_produk", product}, {"id_satuan", 1}, {"jumlah", 1}}})}}}});
        },
    };
  }

  // Every report reader with the equalities its answer must hold.
  std::vector<StateReader> readers() const {
    const std::string today = db::local_today_text();
    const Json period = {{"date_start", today}, {"date_end", today}};
    const StateCheck dashboard = [](const Json& a, std::vector<std::string>& faults) {
      // The month given once, as the user's, the shop's, the selected month's,
      // its weeks', the year's month and the year's.
      const double month = state_figure(a["total_revenue"]);
      note_apart(faults, "monthly_revenue", state_figure(a["monthly_revenue"]), month);
      note_apart(faults, "total_penjualan_user", state_figure(a["total_penjualan_user"]), month);
      note_apart(faults, "total_penjualan_user_today", state_figure(a["total_penjualan_user_today"]), month);
      double weeks = 0;
      for (const Json& w : a["earning_data"]) weeks += state_figure(w) * 1000;
      note_apart(faults, "earning_data", weeks, month);
      note_apart(faults, "revenue_data", state_sum_of_values(a["revenue_data"]), month);
      note_apart(faults, "total_revenue_this_year", state_figure(a["total_revenue_this_year"]), month);
      // Today's profit is the week's, and the week's days.
      const double profit = state_figure(a["profit_today"]);
      note_apart(faults, "profit", state_figure(a["profit"]), profit);
      note_apart(faults, "profit_chart_weekly", state_sum_of_values(a["profit_chart_weekly"]), profit);
    };
    // A report's rows carry the sales as sold; its summary takes the
    // period's returns off.
    const StateCheck sales = [](const Json& a, std::vector<std::string>& faults) {
      const Json& r = a["ringkasan"];
      const double net = state_figure(r["penjualan_bersih"]) + state_figure(r["retur_total"]);
      note_apart(faults, "rekap jumlah_transaksi", state_sum(a["rekap"], "jumlah_transaksi"),
                 state_figure(r["jumlah_transaksi"]));
      note_apart(faults, "total", state_figure(a["total"]), state_figure(r["jumlah_transaksi"]));
      note_apart(faults, "rekap penjualan_bersih", state_sum(a["rekap"], "penjualan_bersih"), net);
      // The sale rows are one page of them: they sum to the summary only
      // while the period's sales fit on it.
      if (state_figure(a["total"]) == static_cast<double>(a["data"].size()))
        note_apart(faults, "data penjualan_bersih", state_sum(a["data"], "penjualan_bersih"), net);
    };
    const StateCheck gross_profit = [](const Json& a, std::vector<std::string>& faults) {
      const Json& r = a["ringkasan"];
      const double retur = state_figure(r["retur_total"]);
      const double retur_hpp = state_figure(r["retur_hpp"]);
      note_apart(faults, "rows penjualan", state_sum(a["rows"], "penjualan"),
                 state_figure(r["penjualan_bersih"]) + retur);
      note_apart(faults, "rows hpp", state_sum(a["rows"], "hpp"), state_figure(r["hpp"]) + retur_hpp);
      note_apart(faults, "rows laba", state_sum(a["rows"], "laba"), state_figure(r["laba_kotor"]) + retur - retur_hpp);
    };
    const StateCheck balance_sheet = [](const Json& a, std::vector<std::string>& faults) {
      note_apart(faults, "aset", state_sum(a["aset"], "saldo"), state_figure(a["total_aset"]));
      note_apart(faults, "kewajiban", state_sum(a["kewajiban"], "saldo"), state_figure(a["total_kewajiban"]));
      note_apart(faults, "seimbang", a["seimbang"].get<bool>(), true);
    };
    const StateCheck trial_balance = [](const Json& a, std::vector<std::string>& faults) {
      note_apart(faults, "debit", state_sum(a["rows"], "debit"), state_figure(a["total_debit"]));
      note_apart(faults, "kredit", state_sum(a["rows"], "kredit"), state_figure(a["total_kredit"]));
      note_apart(faults, "seimbang", state_figure(a["total_debit"]), state_figure(a["total_kredit"]));
    };
    const StateCheck profit_loss = [](const Json& a, std::vector<std::string>& faults) {
      // Sales less returns: the returns' account counts against the others.
      double revenue = 0;
      for (const Json& row : a["pendapatan"]) revenue += (row["kode"] == "4200" ? -1 : 1) * state_figure(row["saldo"]);
      note_apart(faults, "pendapatan", revenue, state_figure(a["total_pendapatan"]));
      note_apart(faults, "beban", state_sum(a["beban"], "saldo"), state_figure(a["total_beban"]));
      note_apart(faults, "laba_bersih", state_figure(a["total_pendapatan"]) - state_figure(a["total_beban"]),
                 state_figure(a["laba_bersih"]));
    };
    const std::int64_t admin = shop_.admin_id;
    return {
        {"get_dashboard", {{"userId", admin}, {"userName", "Budi"}}, dashboard},
        {"db_laporan_penjualan",
         {{"actorId", admin}, {"filter", period}, {"groupBy", "hari"}, {"page", 1}, {"limit", 1'000'000}},
         sales},
        {"db_laporan_laba_kotor",
         {{"actorId", admin}, {"filter", period}, {"groupBy", "produk"}, {"bandingkan", false}},
         gross_profit},
        {"db_akuntansi_neraca", {{"actorId", admin}, {"perTanggal", today}}, balance_sheet},
        {"db_akuntansi_neraca_saldo", {{"actorId", admin}, {"perTanggal", today}}, trial_balance},
        {"db_akuntansi_laba_rugi", {{"actorId", admin}, {"dateStart", today}, {"dateEnd", today}}, profit_loss},
    };
  }

  TempDir dir_;
  Program program_;
  SetUpShop shop_;
  std::vector<std::int64_t> products_;
  std::int64_t supplier_ = 0;
};

TEST_F(ReadingOneState, EveryReportHoldsOneStateWhileTillsPostWithoutPause) {
  // At rest first: the equalities hold of the shop as stocked, and of it
  // once each till has posted.
  const std::vector<StateReader> all = readers();
  const auto posting_tills = tills();
  auto faults_of = [&](const StateReader& reader, std::vector<std::string>& faults) {
    Answer a = call(reader.command, reader.args);
    if (a.status != 200) {
      faults.push_back("refused: " + a.body.dump());
      return;
    }
    reader.check(a.body, faults);
  };
  for (int i = 0; i < 2; ++i) {
    for (const auto& till : posting_tills) till(i);
    for (const StateReader& reader : all) {
      std::vector<std::string> faults;
      faults_of(reader, faults);
      for (const std::string& f : faults) ADD_FAILURE() << reader.command << " at rest: " << f;
    }
  }
  if (HasFailure()) return;

  std::atomic<bool> stop = false;
  std::mutex refusals_mutex;
  std::vector<std::string> refusals;
  std::vector<std::thread> posting;
  // Ended however the test ends.
  struct Ending {
    std::atomic<bool>& stop;
    std::vector<std::thread>& posting;
    ~Ending() {
      stop = true;
      for (std::thread& t : posting) t.join();
    }
  } ending{stop, posting};
  for (std::size_t t = 0; t < posting_tills.size(); ++t) {
    posting.emplace_back([&, t] {
      for (int i = 2; !stop; ++i) {
        try {
          posting_tills[t](i);
        } catch (const std::exception& e) {
          std::lock_guard lock(refusals_mutex);
          refusals.push_back(e.what());
        }
      }
    });
  }

  int answers = 0;
  std::vector<std::string> apart;  // the figures no one state could give
  std::map<std::string, int> apart_by_command;
  for (int round = 0; round < kStateRounds; ++round) {
    // Both cost methods: the dashboard's profit reads the one set.
    ASSERT_EQ(
        call("db_set_metode_hpp", {{"actorId", shop_.admin_id}, {"metode", round % 2 ? "snapshot" : "fifo"}}).status,
        200);
    for (const StateReader& reader : all) {
      std::vector<std::string> faults;
      faults_of(reader, faults);
      ++answers;
      if (!faults.empty()) ++apart_by_command[reader.command];
      for (const std::string& f : faults)
        apart.push_back(reader.command + " round " + std::to_string(round) + ": " + f);
    }
  }
  stop = true;
  for (std::thread& t : posting) t.join();
  posting.clear();
  EXPECT_EQ(answers, kStateRounds * static_cast<int>(all.size()));
  EXPECT_TRUE(apart.empty()) << testing::PrintToString(apart_by_command) << " of " << kStateRounds
                             << " answers each, the first: " << apart.front();
  EXPECT_TRUE(refusals.empty()) << refusals.front();
}

}  // namespace
}  // namespace orven::test
