#pragma once
// The endings and bounds of the files the front door's roads read: the door's
// registry of roads (door_roads.cpp) names them, and the areas that read and
// write those files (the backups, the CSV files, the logo, the photos) hold
// the same values from here.

#include <cstdint>
#include <string_view>

namespace orven::db {

// The endings of a plain backup and a backup package, letter case significant.
inline constexpr std::string_view kPlainSuffix = ".db";
inline constexpr std::string_view kPackageSuffix = ".orvenbak";

// What the package reader takes from one archive at most.
inline constexpr std::uint64_t kMaxDatabaseBytes = 8'589'934'592;
inline constexpr std::uint64_t kMaxPackagePhotoBytes = 26'214'400;
inline constexpr std::uint64_t kMaxPhotosTotalBytes = 8'589'934'592;
// The largest package file read: its database and photos at their bounds,
// with room for the archive's and the container's own bytes.
inline constexpr std::uint64_t kMaxPackageFileBytes = kMaxDatabaseBytes + kMaxPhotosTotalBytes + 1'073'741'824;

// The largest CSV file read.
inline constexpr std::uintmax_t kCsvReadMaxBytes = 20u * 1024u * 1024u;
// The largest logo file accepted, in bytes (2 MiB).
inline constexpr std::uintmax_t kMaxLogoBytes = 2'097'152;
// The largest product photo taken.
inline constexpr std::uintmax_t kMaxPhotoBytes = 3'145'728;

}  // namespace orven::db
