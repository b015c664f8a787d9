#pragma once
// The bounds of an expense record's texts and amount, which its writer (laporan/biaya)
// checks and the intake holds every brought-in row to. They stand below the
// reports and the backups: the intake that a restore runs cannot reach the
// reports, which export through the CSV files and so through the backups.

#include <cstddef>
#include <cstdint>

#include "db/stored_rules.h"

namespace orven::db {

inline constexpr std::size_t kBiayaKategoriMaxChars = 60;
inline constexpr std::size_t kBiayaTextMaxChars = 200;
inline constexpr std::int64_t kMaxBiaya = 1'000'000'000'000;
// An expense's amount, as validate_expense_input checks it and every stored
// expense holds.
inline constexpr StoredBound kBiayaNominal{"pengeluaran", "nominal", 1, kMaxBiaya};

}  // namespace orven::db
