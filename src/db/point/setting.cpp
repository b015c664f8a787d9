// The point settings row and the expiry date of newly earned points.

#include <ctime>

#include "base/log.h"
#include "db/point/point_internal.h"
#include "db/store/money.h"
#include "db/stored_rules.h"

namespace orven::db {
namespace {

// Loads and saves the single row of point settings, and turns its expired_hari into the date on
// which a new credit expires. One table pairs each figure's permitted range with its struct field
// and its refusal text; the save checks against it and the stored rules are registered from it, so
// a range changed there changes in both. Crediting a sale loads the row first and then passes
// expired_hari to point_expiry_date.
constexpr std::string_view kSelectSetting =
    "SELECT id, is_active, nominal_per_point, allow_diskon, nilai_per_point, min_redeem_diskon, allow_hadiah, "
    "min_redeem_hadiah, expired_hari, point_saat_diskon FROM point_setting WHERE id = 1";
// Inserts row 1 or overwrites it in place, so the first save and later ones take the same path.
// created_at is not named, so an update leaves it as it was. A new column has to go into the
// column list, the VALUES and the update list, and into bind_all at the matching position.
constexpr std::string_view kSaveSetting =
    "INSERT INTO point_setting (id, is_active, nominal_per_point, allow_diskon, nilai_per_point, min_redeem_diskon, "
    "allow_hadiah, min_redeem_hadiah, expired_hari, point_saat_diskon, updated_at) "
    "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
    "ON CONFLICT(id) DO UPDATE SET is_active = excluded.is_active, nominal_per_point = excluded.nominal_per_point, "
    "allow_diskon = excluded.allow_diskon, nilai_per_point = excluded.nilai_per_point, "
    "min_redeem_diskon = excluded.min_redeem_diskon, allow_hadiah = excluded.allow_hadiah, "
    "min_redeem_hadiah = excluded.min_redeem_hadiah, expired_hari = excluded.expired_hari, "
    "point_saat_diskon = excluded.point_saat_diskon, updated_at = excluded.updated_at";
constexpr std::string_view kNoRows = "Query returned no rows";
// The settings are one row, row 1: the save writes it and every reader reads
// it, so a file holding them under another id holds settings no one reads.
const StoredRowRule kPointSettingIsRowOne{"point_setting", "id", {"id"}, "id = 1"};

// The settings' figures, stored as sent: 0 or below turns a rule off, and only
// a figure past what the page holds exactly is refused, in its own words.
struct PointSettingFigure {
  StoredBound bound;
  // A pointer to member, so one loop can read each figure out of whatever settings row it is
  // given.
  std::int64_t PointSettingRow::*field;
  std::string_view refusal;
};
// Flags and day counts share this wide range with the rupiah figures, so a flag other than 0 or 1
// can be stored and each reader decides what it means.
constexpr StoredBound point_setting_bound(std::string_view column) {
  return {"point_setting", column, -kMaxRupiah, kMaxRupiah};
}
// The order decides which refusal is shown when several figures are out of range: the first one
// listed wins. The id is left out because the save writes row 1 whatever the struct holds.
constexpr PointSettingFigure kPointSettingFigures[] = {
    {point_setting_bound("nominal_per_point"), &PointSettingRow::nominal_per_point, kNominalPerPointTidakValid},
    {point_setting_bound("nilai_per_point"), &PointSettingRow::nilai_per_point, kNilaiPerPointTidakValid},
    {point_setting_bound("is_active"), &PointSettingRow::is_active, "Status sistem point tidak valid"},
    {point_setting_bound("allow_diskon"), &PointSettingRow::allow_diskon, "Izin tukar point jadi diskon tidak valid"},
    {point_setting_bound("min_redeem_diskon"), &PointSettingRow::min_redeem_diskon,
     "Minimal point untuk redeem diskon tidak valid"},
    {point_setting_bound("allow_hadiah"), &PointSettingRow::allow_hadiah, "Izin tukar point jadi hadiah tidak valid"},
    {point_setting_bound("min_redeem_hadiah"), &PointSettingRow::min_redeem_hadiah,
     "Minimal point untuk redeem hadiah tidak valid"},
    {point_setting_bound("expired_hari"), &PointSettingRow::expired_hari, "Masa kadaluarsa point tidak valid"},
    {point_setting_bound("point_saat_diskon"), &PointSettingRow::point_saat_diskon,
     "Point saat pakai diskon tidak valid"},
};

constexpr std::int64_t kPointSettingSecondsPerDay = 86'400;
// Expiry dates are compared as text in the ledger, which works only while years have four digits:
// "10000-01-01" would sort before "2025-01-01" and count as long expired.
constexpr int kLastYear = 9999;

}  // namespace

Json to_json(const PointSettingRow& r) {
  return Json{{"id", r.id},
              {"is_active", r.is_active},
              {"nominal_per_point", r.nominal_per_point},
              {"allow_diskon", r.allow_diskon},
              {"nilai_per_point", r.nilai_per_point},
              {"min_redeem_diskon", r.min_redeem_diskon},
              {"allow_hadiah", r.allow_hadiah},
              {"min_redeem_hadiah", r.min_redeem_hadiah},
              {"expired_hari", r.expired_hari},
              {"point_saat_diskon", r.point_saat_diskon}};
}

// A missing row is a failure, not a set of defaults, so callers stop instead of reckoning with
// zeros.
Result<PointSettingRow> load_point_setting(Db& db) {
  return db_errors_as_failure([&]() -> Result<PointSettingRow> {
    auto q = db.query(kSelectSetting);
    if (!q.step()) return fail(std::string(kNoRows));
    // Filled by position: the select list and the fields of PointSettingRow must keep the same
    // order. All ten are integers, so the compiler would not notice two of them swapped.
    return PointSettingRow{q.int64(0), q.int64(1), q.int64(2), q.int64(3), q.int64(4),
                           q.int64(5), q.int64(6), q.int64(7), q.int64(8), q.int64(9)};
  });
}

// All figures are checked before the write, so a refused save leaves the stored row untouched.
Status save_point_setting(Db& db, const PointSettingRow& s) {
  for (const PointSettingFigure& figure : kPointSettingFigures) {
    if (!figure.bound.holds(s.*figure.field)) return fail(std::string(figure.refusal));
  }
  db.query(kSaveSetting)
      .bind_all(s.is_active, s.nominal_per_point, s.allow_diskon, s.nilai_per_point, s.min_redeem_diskon,
                s.allow_hadiah, s.min_redeem_hadiah, s.expired_hari, s.point_saat_diskon, local_now_text())
      .run();
  log::debug(point_detail::kLog, "✅ point_setting saved: min_redeem_diskon={}", s.min_redeem_diskon);
  return ok();
}

// Below 1 day there is no date, and the replay never closes a lot without one. Otherwise 30 days
// from 2025-01-10 gives 2025-02-09, and the points still count on that day because the balance
// drops only dates before today.
std::optional<std::string> point_expiry_date(std::int64_t days) {
  if (days < 1) return std::nullopt;
  std::int64_t span = 0;
  std::int64_t moment = 0;
  std::tm tm{};
  // Both builtins return true on overflow, and the addition runs only when the product fitted. 200
  // trillion days, for example, exceed 64 bits once in seconds and get the last expiry date.
  if (__builtin_mul_overflow(days, kPointSettingSecondsPerDay, &span) ||
      __builtin_add_overflow(static_cast<std::int64_t>(clock_now()), span, &moment)) {
    return std::string(kLastExpiryDate);
  }
  auto t = static_cast<std::time_t>(moment);
  // localtime_r returns null when the year does not fit its field, so that is tested before tm is
  // read. tm_year counts from 1900, hence the shifted limit.
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year > kLastYear - 1900) return std::string(kLastExpiryDate);
  // With the year capped at four digits the text is 10 characters and a terminator, which fits the
  // buffer.
  char buf[16];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf, n);
}

// Registers the very bounds save_point_setting enforces, together with the row-one rule and the
// forms of the key and time columns.
void add_point_setting_stored_rules(StoredRules& rules) {
  for (const PointSettingFigure& figure : kPointSettingFigures) rules.bounds.push_back(figure.bound);
  rules.declare("point_setting", StoredForm::Key, {"id"});
  rules.rows.push_back(kPointSettingIsRowOne);
  rules.declare("point_setting", StoredForm::Time, {"created_at", "updated_at"});
}

}  // namespace orven::db
