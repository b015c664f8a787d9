#pragma once
// The report's backup rows for one shop file: the file's size, a plain
// backup, a package with and without a password, opening that package again
// and a start whose automatic backup is due, each beside `cp` of the same
// file timed in the same run.

#include <cstdint>
#include <string>
#include <vector>

#include "db/store/connection.h"

namespace orven::bench {

struct BackupRow {
  std::string figure;
  std::string value;
  std::string goal;
  std::string anchor;
};

// `label` names the file in the figures; `goals` says whether the package
// and start goals apply to it (they are set on the one-year file).
std::vector<BackupRow> backup_rows(const db::AppHandle& app, std::int64_t admin, const std::string& label, bool goals);

}  // namespace orven::bench
