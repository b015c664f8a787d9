#include "db/store/planner_statistics.h"

#include <string_view>

namespace orven::db {
namespace {

constexpr std::string_view kPlannerStatisticsLimit = "PRAGMA analysis_limit = 1000;";
constexpr std::string_view kPlannerStatisticsNoLimit = "PRAGMA analysis_limit = 0;";

}  // namespace

void refresh_planner_statistics(Db& db) noexcept {
  // Statistics only steer the planner: a busy or failed refresh changes no
  // answer, so it never fails the write it follows. The limit keeps a refresh
  // of a table of millions of rows to a sample instead of a full pass.
  try {
    db.exec(kPlannerStatisticsLimit);
    db.exec("PRAGMA optimize;");
    db.exec(kPlannerStatisticsNoLimit);
  } catch (const DbError&) {
  }
}

}  // namespace orven::db
