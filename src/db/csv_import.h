#pragma once
// The CSV import: the rows of a parsed file applied to products, members,
// suppliers or categories through the master-data and product writers, first
// on a throw-away copy of the database (always rolled back), then, when no
// row failed there, on the live database in one transaction after a safety
// snapshot.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/csv_read.h"
#include "db/store/database.h"

namespace orven::db {

// The most row messages one report keeps; every failure is still counted.
inline constexpr std::size_t kCsvImportMaxErrors = 500;

struct CsvRowError {
  std::uint64_t line = 0;
  std::string message;
};

struct CsvImportReport {
  std::string entity;
  std::uint64_t total_rows = 0;
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t skipped = 0;
  std::uint64_t kategori_dibuat = 0;
  std::uint64_t satuan_dibuat = 0;
  std::uint64_t error_count = 0;
  std::vector<CsvRowError> errors;  // the first kCsvImportMaxErrors in row order
  bool applied = false;
  std::optional<std::string> pre_import_backup;
};
void to_json(Json& j, const CsvImportReport& report);

// The lookups of the row rules, each on its case-insensitive index.
inline constexpr std::string_view kCsvFindKategoriSql =
    "SELECT id_kategori FROM kategori WHERE nama_kategori = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindSatuanSql =
    "SELECT id_satuan FROM data_satuan WHERE nama_satuan = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindSupplierSql =
    "SELECT id_supplier, alamat, telepon FROM supplier WHERE nama = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindMemberSql =
    "SELECT id_member, alamat, telepon FROM member WHERE kode_member = ?1 COLLATE NOCASE";
inline constexpr std::string_view kCsvFindProdukSql =
    "SELECT id_produk FROM data_produk WHERE kode_produk = ?1 COLLATE NOCASE";

// The keys used so far in one file, lower-cased, with the line of first use.
using CsvDuplicateRegister = std::unordered_map<std::string, std::uint64_t>;

// Records the key; 'Duplikat: "{key}" sudah muncul di baris {line}' when an
// earlier row used it in any letter case (Unicode lower case).
Status check_csv_duplicate(CsvDuplicateRegister& seen, std::string_view key, std::uint64_t line);

// Applies every row inside the caller's open transaction and answers the
// counts and messages; a failing row never stops the run.
CsvImportReport import_csv_rows(Db& db, std::int64_t actor_id, CsvEntity entity, const ParsedCsv& parsed, bool update);

struct CsvImportPlaces {
  std::filesystem::path backup_dir;  // receives the "pre-import" snapshot
  std::filesystem::path tmp_dir;     // the private temporary folder of the practice copy
  // Runs after the practice pass and before the snapshot; tests change the
  // live data here.
  std::function<void(Db&)> between_passes;
};

// Both passes for one file's text: the practice report when a row failed
// there (nothing written), else the applied report with the snapshot path.
Result<CsvImportReport> import_csv(Db& db, const CsvImportPlaces& places, std::int64_t actor_id,
                                   std::string_view entity_name, std::string_view text, bool update);

// Writes the throw-away copy the practice pass runs on: the whole file for
// products; for members, suppliers and categories every table, index and
// trigger, filled only where their rows read (the users and their own table).
// Answers the messages of copy_database_to_file.
Status write_csv_practice_copy(Db& live, CsvEntity entity, const std::filesystem::path& target);

// Deletes the database file and its "-wal", "-shm" and "-journal" companions,
// ignoring every failure.
void remove_temp_database(const std::filesystem::path& path);

// db_csv_import, on the blocking pool.
std::span<const CommandRow> csv_import_commands();

}  // namespace orven::db
