#pragma once
// The report fixture: a small shop with rows inserted directly, whose figures
// the report tests know by heart.
//
// Users 1 "Admin" (level 1), 2 "Kasir" (level 2), 3 "Lama" (level 1,
// inactive); category 1 "Minuman"; product 1 "P1" "Kopi" (stock 10) with PCS
// (unit 1, konversi 1, buying 3000, selling 5000) and DUS (unit 2, konversi
// 12, buying 36000); cost method fifo.
//   S1 "INV-20250203-0001" 2025-02-03 10:00:00, Admin, 2 items, total 9500,
//      points 500: PCS x2 subtotal 10000, snapshot 3000, FIFO cost 5000.
//   S2 "INV-20250210-0001" 2025-02-10 09:00:00, void, 1 item, total 5000:
//      PCS x1, snapshot 3000, FIFO cost 3000.
//   Return "RTR-20250215-0001" of S1, 2025-02-15 11:00:00: refund 5000, cost
//      3000 under both methods, PCS x1.
//   S3 "INV-20250303-0001" 2025-03-03 09:00:00 (edited 2025-03-20), Kasir,
//      2 items, total 42000: DUS x1 at 42000 with konversi 10 and no
//      snapshot, FIFO cost 25000; bonus PCS x1 at 0, snapshot 3000, FIFO 2500.
//   Expense 1 on 2025-02-20, kategori " Sewa ", 1000, active, by Admin.
//   Stock count "opname" of P1: 3 base units out at 2025-02-21 08:00:00, ref
//      "OPN-20250221-0001".
//   Purchase 7 "PBL/20250205/0001" 2025-02-05 12:00:00 from supplier 1, total
//      500, discount 20, paid 100; its "hutang" payment of 380 on 2025-02-06.
//   A cancelled "piutang" payment of 999 on S1 (2025-02-04).

#include <cstdint>
#include <filesystem>
#include <string>

#include "db/store/database.h"

namespace orven::test {

inline constexpr std::int64_t kReportAdmin = 1;
inline constexpr std::int64_t kReportKasir = 2;
inline constexpr std::int64_t kReportInactiveAdmin = 3;

void seed_report_fixture(db::Db& db);

// The fixture seeded into the database of a running program's data folder,
// with the Admin's and the Kasir's tickets for calls through its bridge.
struct ReportTickets {
  std::string admin;
  std::string kasir;
};
ReportTickets seed_report_program(const std::filesystem::path& data_dir);

struct SaleRow {
  std::string id;
  std::string created_at;
  std::int64_t id_user = 1;
  std::int64_t total_item = 1;
  std::int64_t total_harga = 0;
  std::string status = "selesai";
  std::int64_t potongan_point = 0;
  std::int64_t diskon = 0;
  std::int64_t id_member = 0;  // 0: none
};
// A sale header as the cashier stores it.
void insert_sale(db::Db& db, const SaleRow& sale);

}  // namespace orven::test
