#pragma once
// The shop the intake's tests bring in: made by the writers through the real
// program's bridge, and each road's verdict on a file of rows (the restore's
// of its private copy, the import's of the door's copy attached beside a
// shop).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"
#include "db/stored_rules.h"
#include "test_support/app_fixture.h"
#include "test_support/program.h"

namespace orven::test {

// The shop's product as the seed makes it: code KOPI-1, PCS at 1,500 and a
// DUS of 12, with 10 in stock.
inline constexpr std::int64_t kIntakeKopi = 1;

// The product form of a product with a PCS at 1,500 and a DUS of 12, 10 in stock.
Json intake_product_data(std::int64_t id_kategori, std::int64_t id_dus, const std::string& kode,
                         const std::string& nama);

// A text of the column's declared form (db/stored_rules.h) as its writer
// writes one: a set's first value, a time or a date; none for a column of
// any other form or of none.
std::optional<std::string> declared_form_text(std::string_view table, std::string_view column);

// The answer's body when the call answered 200; fails the test otherwise.
Json intake_answered(const Answer& a, const std::string& what);

// This year's last day, a due date every bill of the seed keeps open.
std::string intake_year_end();

// The checkout's arguments of a credit sale by `actor_id` to member 1 of 2
// pieces of the seed's product at 1,500 (3,000, 1,000 down), due at the
// year's end.
Json intake_credit_sale_args(std::int64_t actor_id);

// The point settings of db_save_point_setting under which members earn a
// point for each 1,000 and redeem 10 or more at 100 each, and a reward for 1.
Json intake_point_setting_data();

// The arguments of db_insert_pembelian for the seed's purchase on credit:
// invoice "F-1" from supplier 1, 10 pieces of the seed's product at 1,000
// (10,000), nothing paid, due at the year's end.
Json intake_purchase_args();

// The first row of the file that a limit of the writers (StoredWithin)
// counts, and what its record leaves it before that row; none when the
// limit counts no row. Throws DbError.
std::optional<std::pair<std::int64_t, double>> first_counted_within(db::Db& db, const db::StoredWithin& within);

// A shop set up through the bridge: a category, a second unit, a product
// with stock, a supplier, a member and, in this order, a cash sale of 1
// piece, a purchase of 10 pieces at 1,000 paid nothing with a payment of
// 1,000, a cash sale of 3 pieces with two returns of 1 piece each, and a
// credit sale of 2 pieces (3,000, 1,000 down) to the member with a payment of
// 500. Answers the second unit's id.
std::int64_t seed_intake_shop(const Program& program, const std::string& admin, std::int64_t id);

// The file's verdict on each road: the restore's of the file itself, and the
// import's of the door's copy of it attached beside a shop (the check reads
// only the attached file).
class IntakeRoadVerdicts {
 public:
  explicit IntakeRoadVerdicts(const std::filesystem::path& dir);
  std::pair<Status, Status> verdicts(const std::filesystem::path& file);

 private:
  AppFixture app_;
  std::filesystem::path tmp_;
};

}  // namespace orven::test
