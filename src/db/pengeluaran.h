#pragma once
// The bounds of an expense record's texts, which its writer (laporan/biaya)
// checks and the intake holds every brought-in row to. They stand below the
// reports and the backups: the intake that a restore runs cannot reach the
// reports, which export through the CSV files and so through the backups.

#include <cstddef>

namespace orven::db {

inline constexpr std::size_t kBiayaKategoriMaxChars = 60;
inline constexpr std::size_t kBiayaTextMaxChars = 200;

}  // namespace orven::db
