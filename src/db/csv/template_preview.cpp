// Templates to fill in and the preview of a picked file. Neither names an
// acting user nor opens the database; only the administrator's page asks.

#include "db/csv.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"

namespace orven::db {

CsvTemplate csv_template(CsvEntity entity) {
  switch (entity) {
    case CsvEntity::Produk: {
      CsvTemplate t{{kProdukCsvColumns.begin(), kProdukCsvColumns.end()}, {}};
      t.rows.push_back({"AIR-001", "Air Mineral 600ml", "Minuman", "Merek Contoh", "PCS", "2500", "3000",
                        "8999999000011", "100", "BOX", "12", "30000", "36000", "8999999000028", "", "", "", "", ""});
      t.rows.push_back({"ROTI-001", "Roti Tawar", "Makanan", "", "PCS", "10000", "12500", "", "20", "", "", "", "", "",
                        "", "", "", "", ""});
      return t;
    }
    case CsvEntity::Member:
      return {
          {"kode_member", "nama", "alamat", "telepon"},
          {{"MBR-000001", "Pelanggan Satu", "Jl. Mawar 5", "081234567890"}, {"", "Pelanggan Dua", "", "082198765432"}}};
    case CsvEntity::Supplier:
      return {
          {"nama", "alamat", "telepon"},
          {{"PT Pemasok Satu", "Jl. Merdeka 10, Bandung", "0812-3456-7890"}, {"CV Pemasok Dua", "", "021-5551234"}}};
    case CsvEntity::Kategori:
      break;
  }
  return {{"nama_kategori", "urutan"}, {{"Minuman", "1"}, {"Makanan Ringan", "2"}}};
}

namespace {

constexpr std::size_t kCsvPreviewSampleRows = 20;

// Written through the shared writer, which refuses the program's own folders
// and puts the file in place only when it is complete.
Result<Json> db_csv_template(const Args& args, const CommandContext& ctx) {
  std::string entity_name = args.text("entity");
  std::filesystem::path path = args.file_path("path");
  ORVEN_TRY(CsvEntity entity, parse_csv_entity(entity_name));
  CsvTemplate t = csv_template(entity);
  ORVEN_CHECK(write_csv_file(path, get_own_folders(ctx.app), t.header, t.rows));
  return Json(nullptr);
}

// The file's own messages come before a wrong entity is named.
Result<Json> db_csv_preview(const Args& args, const CommandContext& ctx) {
  std::string entity_name = args.text("entity");
  std::filesystem::path path = args.file_path("path");
  ORVEN_TRY(std::string text, read_csv_text(Road::CsvPreview, OwnFiles(ctx.app), path));
  ORVEN_TRY(CsvEntity entity, parse_csv_entity(entity_name));
  ORVEN_TRY(ParsedCsv parsed, parse_csv_file(text));
  std::vector<std::string> missing = check_csv_headers(entity, parsed);
  CsvColumns columns = csv_columns(entity);
  Json unknown = Json::array();
  for (const std::string& key : parsed.headers) {
    if (is_unknown_csv_column(columns, key)) unknown.push_back(key);
  }
  Json sample = Json::array();
  for (std::size_t i = 0; i < parsed.rows.size() && i < kCsvPreviewSampleRows; ++i) {
    sample.push_back(parsed.rows[i].cells);
  }
  return Json{
      {"delimiter", parsed.delimiter == '\t' ? std::string("Tab") : std::string(1, parsed.delimiter)},
      {"headers", parsed.headers},
      {"total_rows", parsed.rows.size()},
      {"sample", std::move(sample)},
      {"missing_columns", missing},
      {"unknown_columns", std::move(unknown)},
  };
}

// Any path is read or written: the administrator's page alone calls these.
constexpr CommandRow kCsvTemplateCommands[] = {
    {"db_csv_template", db_csv_template, Access::Admin},
    {"db_csv_preview", db_csv_preview, Access::Admin},
};

}  // namespace

std::span<const CommandRow> csv_template_commands() { return kCsvTemplateCommands; }

}  // namespace orven::db
