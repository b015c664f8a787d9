// The row rules of the CSV import, one function per entity. Every row ends
// as created, updated, skipped or one message; a message never stops the run.
// Lookups are cached statements that compare with NOCASE, so each one uses
// its case-insensitive index.

#include <fmt/format.h>

#include "db/codec/unicode_text.h"
#include "db/csv.h"
#include "db/kategori.h"
#include "db/member.h"
#include "db/produk.h"
#include "db/satuan.h"
#include "db/supplier.h"

namespace orven::db {
namespace {

// Unit groups beyond the base unit: satuan_2 .. satuan_20.
constexpr int kCsvFirstUnitGroup = 2;
constexpr int kCsvLastUnitGroup = 20;

// The database's own account of a transaction it rolled back after an error.
constexpr const char* kCsvTransactionLost = "the transaction was rolled back by SQLite";

enum class CsvRowOutcome { Created, Updated, Skipped };

// The working state of one run over one file.
struct CsvImportRun {
  Db& db;
  std::int64_t actor_id;
  bool update;
  CsvImportReport& report;
  std::unordered_map<std::string, std::size_t> columns;  // key -> first column with it
  CsvDuplicateRegister seen;
  std::optional<std::uint64_t> member_counter;

  // The trimmed cell of the column without the export's formula guard,
  // absent for no column or a blank cell.
  std::optional<std::string> cell(const CsvRow& row, std::string_view key) const {
    auto it = columns.find(std::string(key));
    if (it == columns.end() || it->second >= row.cells.size()) return std::nullopt;
    std::string_view text = csv_unguarded_cell(trim_white_space(row.cells[it->second]));
    if (text.empty()) return std::nullopt;
    return std::string(text);
  }
};

// The id the one-column lookup finds for the key, none when no row has it.
std::optional<std::int64_t> find_id(Db& db, std::string_view sql, std::string_view key) {
  Query q = db.query(sql);
  q.bind_all(key);
  return q.first_int64();
}

// The id, address and phone of the record that a three-column lookup finds.
struct CsvStoredContact {
  std::int64_t id = 0;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
};

std::optional<CsvStoredContact> find_contact(Db& db, std::string_view sql, std::string_view key) {
  Query q = db.query(sql);
  q.bind_all(key);
  if (!q.step()) return std::nullopt;
  return CsvStoredContact{q.int64(0), q.opt_text(1), q.opt_text(2)};
}

Result<std::int64_t> find_or_create_kategori(CsvImportRun& run, const std::string& name) {
  if (auto id = find_id(run.db, kCsvFindKategoriSql, name)) return *id;
  ORVEN_TRY(std::int64_t id, create_kategori(run.db, run.actor_id, KategoriInput{name, std::nullopt}));
  ++run.report.kategori_dibuat;
  return id;
}

Result<std::int64_t> find_or_create_satuan(CsvImportRun& run, const std::string& name) {
  if (auto id = find_id(run.db, kCsvFindSatuanSql, name)) return *id;
  ORVEN_TRY(std::int64_t id, create_satuan(run.db, run.actor_id, SatuanInput{name, std::nullopt}));
  ++run.report.satuan_dibuat;
  return id;
}

// ---- Categories, suppliers, members ---------------------------------------------------

Result<CsvRowOutcome> import_kategori_row(CsvImportRun& run, const CsvRow& row) {
  auto name = run.cell(row, "nama_kategori");
  if (!name) return fail("Nama kategori wajib diisi");
  ORVEN_CHECK(check_csv_duplicate(run.seen, *name, row.line));
  std::optional<std::int64_t> urutan;
  if (auto cell = run.cell(row, "urutan")) {
    ORVEN_TRY(urutan, parse_csv_int(*cell, "Urutan", 0, 9999));
  }
  KategoriInput input{*name, urutan};
  if (auto id = find_id(run.db, kCsvFindKategoriSql, *name)) {
    if (!run.update) return CsvRowOutcome::Skipped;
    ORVEN_CHECK(update_kategori(run.db, run.actor_id, *id, input));
    return CsvRowOutcome::Updated;
  }
  ORVEN_CHECK(create_kategori(run.db, run.actor_id, input));
  return CsvRowOutcome::Created;
}

Result<CsvRowOutcome> import_supplier_row(CsvImportRun& run, const CsvRow& row) {
  auto name = run.cell(row, "nama");
  if (!name) return fail("Nama supplier wajib diisi");
  ORVEN_CHECK(check_csv_duplicate(run.seen, *name, row.line));
  auto alamat = run.cell(row, "alamat");
  auto telepon = run.cell(row, "telepon");
  if (auto stored = find_contact(run.db, kCsvFindSupplierSql, *name)) {
    if (!run.update) return CsvRowOutcome::Skipped;
    SupplierInput input{*name, alamat ? alamat : stored->alamat, telepon ? telepon : stored->telepon};
    ORVEN_CHECK(update_supplier(run.db, run.actor_id, stored->id, input));
    return CsvRowOutcome::Updated;
  }
  ORVEN_CHECK(create_supplier(run.db, run.actor_id, SupplierInput{*name, alamat, telepon}));
  return CsvRowOutcome::Created;
}

Result<CsvRowOutcome> import_member_row(CsvImportRun& run, const CsvRow& row) {
  auto name = run.cell(row, "nama");
  if (!name) return fail("Nama member wajib diisi");
  auto alamat = run.cell(row, "alamat");
  auto telepon = run.cell(row, "telepon");
  if (auto given = run.cell(row, "kode_member")) {
    std::string code = to_upper(*given);
    ORVEN_CHECK(check_csv_duplicate(run.seen, code, row.line));
    if (auto stored = find_contact(run.db, kCsvFindMemberSql, code)) {
      if (!run.update) return CsvRowOutcome::Skipped;
      MemberInput input{code, *name, alamat ? alamat : stored->alamat, telepon ? telepon : stored->telepon};
      ORVEN_CHECK(update_member(run.db, run.actor_id, stored->id, input));
      return CsvRowOutcome::Updated;
    }
    ORVEN_CHECK(create_member(run.db, run.actor_id, MemberInput{code, *name, alamat, telepon}));
    return CsvRowOutcome::Created;
  }
  // One counter for the whole file, so rows without a code get consecutive
  // free numbers after the highest stored one.
  if (!run.member_counter) run.member_counter = max_member_code_number(run.db);
  std::string code = next_free_member_code(run.db, *run.member_counter);
  ORVEN_CHECK(create_member(run.db, run.actor_id, MemberInput{code, *name, alamat, telepon}));
  return CsvRowOutcome::Created;
}

// ---- Products -------------------------------------------------------------------------

std::string unit_column(std::string_view name, int group) { return fmt::format("{}_{}", name, group); }

// The price of group N: its own cell, else the base price times the conversion.
Result<std::int64_t> unit_price(const CsvImportRun& run, const CsvRow& row, std::string_view column,
                                std::string_view label, int group, std::int64_t base, std::int64_t konversi) {
  if (auto cell = run.cell(row, unit_column(column, group))) {
    return parse_csv_money(*cell, fmt::format("{} satuan {}", label, group));
  }
  // Both factors are bounded (money by the reader, conversion by its range),
  // so the product fits 64 bits; the product writer refuses one too large.
  return base * konversi;
}

// The further unit groups 2..20 in order; a group without a unit name is left
// out (gaps allowed). Repeats and too many units are the product writer's to refuse.
Status read_unit_groups(CsvImportRun& run, const CsvRow& row, std::int64_t base_beli, std::int64_t base_jual,
                        std::vector<ProdukSatuanInput>& lines) {
  for (int n = kCsvFirstUnitGroup; n <= kCsvLastUnitGroup; ++n) {
    auto satuan = run.cell(row, unit_column("satuan", n));
    if (!satuan) continue;
    ORVEN_TRY(std::int64_t id_satuan, find_or_create_satuan(run, *satuan));
    auto konversi_cell = run.cell(row, unit_column("konversi", n));
    if (!konversi_cell) return fail(fmt::format("Konversi satuan {} wajib diisi", n));
    auto konversi = parse_csv_int(*konversi_cell, fmt::format("Konversi satuan {}", n), 2, kMaxKonversi);
    if (!konversi) return fail(konversi.error() + " (satuan dasar sudah bernilai 1)");
    ORVEN_TRY(std::int64_t beli, unit_price(run, row, "harga_beli", "Harga beli", n, base_beli, *konversi));
    ORVEN_TRY(std::int64_t jual, unit_price(run, row, "harga_jual", "Harga jual", n, base_jual, *konversi));
    lines.push_back(
        {std::nullopt, id_satuan, run.cell(row, unit_column("barcode", n)), beli, jual, *konversi, std::nullopt});
  }
  return ok();
}

// The row's lines over the stored units: a unit both name keeps its row id and
// discount (and its barcode when the row gives none); a stored unit the row
// leaves out is carried along unchanged, so an update never drops a unit.
Result<std::vector<ProdukSatuanInput>> merge_stored_units(std::vector<ProdukSatuanInput> lines,
                                                          const ProdukDetail& stored) {
  std::vector<bool> used(stored.satuan.size(), false);
  for (ProdukSatuanInput& line : lines) {
    for (std::size_t i = 0; i < stored.satuan.size(); ++i) {
      const ProdukSatuanDetail& s = stored.satuan[i];
      if (s.id_satuan != line.id_satuan) continue;
      if (s.konversi != line.konversi) {
        return fail(fmt::format("Konversi satuan berbeda dari data saat ini ({} vs {}); ubah lewat menu Produk",
                                line.konversi, s.konversi));
      }
      used[i] = true;
      line.id = s.id;
      line.diskon = s.diskon;
      if (!line.kode_produk) line.kode_produk = s.kode_produk;
      break;
    }
  }
  for (std::size_t i = 0; i < stored.satuan.size(); ++i) {
    if (used[i]) continue;
    const ProdukSatuanDetail& s = stored.satuan[i];
    lines.push_back({s.id, s.id_satuan, s.kode_produk, s.harga_beli, s.harga_jual, s.konversi, s.diskon});
  }
  return lines;
}

Result<CsvRowOutcome> import_produk_row(CsvImportRun& run, const CsvRow& row) {
  auto code = run.cell(row, "kode_produk");
  if (!code) return fail("Kode produk wajib diisi");
  ORVEN_CHECK(check_csv_duplicate(run.seen, *code, row.line));
  auto name = run.cell(row, "nama_produk");
  if (!name) return fail("Nama produk wajib diisi");

  std::optional<std::int64_t> existing = find_id(run.db, kCsvFindProdukSql, *code);
  if (existing && !run.update) return CsvRowOutcome::Skipped;
  std::optional<ProdukDetail> stored;
  if (existing) {
    ORVEN_TRY(stored, load_product_detail(run.db, *existing));
  }

  ProdukInput input;
  input.kode_produk = *code;
  input.nama_produk = *name;
  if (auto kategori = run.cell(row, "kategori")) {
    ORVEN_TRY(input.id_kategori, find_or_create_kategori(run, *kategori));
  } else if (stored && stored->id_kategori) {
    input.id_kategori = *stored->id_kategori;
  } else {
    ORVEN_TRY(input.id_kategori, find_or_create_kategori(run, "Umum"));
  }
  input.merk = run.cell(row, "merk");
  if (!input.merk && stored) input.merk = stored->merk;

  auto satuan_dasar = run.cell(row, "satuan_dasar");
  if (!satuan_dasar) return fail("Satuan dasar wajib diisi");
  ORVEN_TRY(std::int64_t base_unit, find_or_create_satuan(run, *satuan_dasar));
  auto beli_cell = run.cell(row, "harga_beli");
  if (!beli_cell) return fail("Harga beli wajib diisi");
  ORVEN_TRY(std::int64_t base_beli, parse_csv_money(*beli_cell, "Harga beli"));
  auto jual_cell = run.cell(row, "harga_jual");
  if (!jual_cell) return fail("Harga jual wajib diisi");
  ORVEN_TRY(std::int64_t base_jual, parse_csv_money(*jual_cell, "Harga jual"));

  std::vector<ProdukSatuanInput> lines;
  lines.push_back({std::nullopt, base_unit, run.cell(row, "barcode"), base_beli, base_jual, 1, std::nullopt});
  ORVEN_CHECK(read_unit_groups(run, row, base_beli, base_jual, lines));

  if (!stored) {
    std::int64_t stok_awal = 0;
    if (auto cell = run.cell(row, "stok_awal")) {
      ORVEN_TRY(stok_awal, parse_csv_int(*cell, "Stok awal", 0, 1'000'000'000));
    }
    input.satuan = std::move(lines);
    if (stok_awal > 0) {
      input.stok_awal = stok_awal;
      input.stok_awal_id_satuan = base_unit;
    }
    ORVEN_CHECK(create_product(run.db, run.actor_id, input));
    return CsvRowOutcome::Created;
  }
  ORVEN_TRY(input.satuan, merge_stored_units(std::move(lines), *stored));
  ORVEN_CHECK(update_product(run.db, run.actor_id, *existing, input));
  return CsvRowOutcome::Updated;
}

Result<CsvRowOutcome> import_row(CsvImportRun& run, CsvEntity entity, const CsvRow& row) {
  // A failed lookup or member-code read throws; it is this row's message.
  return db_errors_as_failure([&]() -> Result<CsvRowOutcome> {
    switch (entity) {
      case CsvEntity::Produk:
        return import_produk_row(run, row);
      case CsvEntity::Member:
        return import_member_row(run, row);
      case CsvEntity::Supplier:
        return import_supplier_row(run, row);
      case CsvEntity::Kategori:
        break;
    }
    return import_kategori_row(run, row);
  });
}

}  // namespace

Status check_csv_duplicate(CsvDuplicateRegister& seen, std::string_view key, std::uint64_t line) {
  auto [it, inserted] = seen.try_emplace(to_lower(key), line);
  if (!inserted) return fail(fmt::format("Duplikat: \"{}\" sudah muncul di baris {}", key, it->second));
  return ok();
}

CsvImportReport import_csv_rows(Db& db, std::int64_t actor_id, CsvEntity entity, const ParsedCsv& parsed, bool update) {
  CsvImportReport report;
  report.entity = std::string(csv_entity_name(entity));
  report.total_rows = parsed.rows.size();
  CsvImportRun run{db, actor_id, update, report, {}, {}, std::nullopt};
  for (std::size_t i = 0; i < parsed.headers.size(); ++i) run.columns.try_emplace(parsed.headers[i], i);
  run.seen.reserve(parsed.rows.size());
  // A row whose failure made SQLite roll the caller's transaction back must
  // not let the later rows write outside it, where nothing would undo them.
  const bool in_caller_transaction = db.in_transaction();
  for (const CsvRow& row : parsed.rows) {
    Result<CsvRowOutcome> outcome = in_caller_transaction && !db.in_transaction()
                                        ? Result<CsvRowOutcome>(fail(kCsvTransactionLost))
                                        : import_row(run, entity, row);
    if (!outcome) {
      ++report.error_count;
      if (report.errors.size() < kCsvImportMaxErrors) report.errors.push_back({row.line, outcome.error()});
      continue;
    }
    switch (*outcome) {
      case CsvRowOutcome::Created:
        ++report.created;
        break;
      case CsvRowOutcome::Updated:
        ++report.updated;
        break;
      case CsvRowOutcome::Skipped:
        ++report.skipped;
        break;
    }
  }
  return report;
}

}  // namespace orven::db
