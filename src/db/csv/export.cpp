// The nine export kinds: two layouts of the product list with its units, and
// seven kinds that are one query each. Every row is read before the file is
// written, so a failed read leaves no file and no audit row.

#include <algorithm>
#include <charconv>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/csv.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/memory.h"

namespace orven::db {
namespace {

using CsvRows = std::vector<std::vector<std::string>>;

// The common result of both product layouts and the one-query kinds, so one writer serves them
// all. Each row has to hold its cells in header order, with blanks kept, because the file has
// nothing else to tie a cell to its column.
struct CsvExportTable {
  std::vector<std::string> header;
  CsvRows rows;
};

// ---- Product list --------------------------------------------------------------------

struct ExportUnit {
  // All values are cell text that query_text_rows has already guarded against formulas, so the
  // layouts only arrange them and compare them as strings.
  std::string nama_satuan, konversi, harga_beli, harga_jual, kode;
};

// The units stand in ascending order of conversion, and produk_layout takes the first as the base
// unit.
struct ExportProduct {
  std::string kode_produk, nama_produk, kategori, merk, stok_dasar, is_active;
  std::vector<ExportUnit> units;
};

// The LEFT JOIN keeps products without a category, whose cell is then empty. COALESCE turns a
// missing stock into 0 and a missing active flag into 1. The id as last sort key gives products of
// the same name a fixed order.
constexpr std::string_view kExportProductsSql =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, k.nama_kategori, p.merk, COALESCE(p.stok_dasar, 0), "
    "COALESCE(p.is_active, 1) FROM data_produk p LEFT JOIN kategori k ON k.id_kategori = p.id_kategori "
    "ORDER BY p.nama_produk COLLATE NOCASE, p.id_produk";
// Zero-based positions in the SELECT above: code, name, category and brand get the strict formula
// guard, the other columns the one that spares telephone numbers. A column inserted into the query
// shifts these positions and the count passed to query_text_rows.
constexpr int kExportProductGuarded[] = {1, 2, 3, 4};

// Sorting by conversion puts the smallest unit first, which the layouts need; u.id settles ties.
// SQLite sorts NULL before numbers, so a missing conversion, shown as 1, also comes first.
constexpr std::string_view kExportUnitsSql =
    "SELECT s.nama_satuan, COALESCE(u.konversi, 1), COALESCE(u.harga_beli, 0), COALESCE(u.harga_jual, 0), "
    "u.kode_produk FROM data_produk_satuan u LEFT JOIN data_satuan s ON s.id_satuan = u.id_satuan "
    "WHERE u.id_produk = ?1 ORDER BY u.konversi, u.id";
constexpr int kExportUnitGuarded[] = {0, 4};

std::vector<ExportProduct> load_export_products(Db& db) {
  Query products = db.query(kExportProductsSql);
  // Reads the whole product list before the first unit query runs.
  CsvRows product_rows = query_text_rows(products, 7, kExportProductGuarded);
  std::vector<ExportProduct> list;
  list.reserve(product_rows.size());
  for (std::vector<std::string>& r : product_rows) {
    std::int64_t id = 0;
    // The id came back as text like any other cell and is parsed again to bind the unit query.
    std::from_chars(r[0].data(), r[0].data() + r[0].size(), id);
    Query units = db.query(kExportUnitsSql);
    units.bind_all(id);
    ExportProduct p{
        std::move(r[1]), std::move(r[2]), std::move(r[3]), std::move(r[4]), std::move(r[5]), std::move(r[6]), {}};
    for (std::vector<std::string>& u : query_text_rows(units, 5, kExportUnitGuarded)) {
      p.units.push_back({std::move(u[0]), std::move(u[1]), std::move(u[2]), std::move(u[3]), std::move(u[4])});
    }
    list.push_back(std::move(p));
  }
  return list;
}

// Unit slots of the import layout: at least the three the import template
// has, at most 20.
constexpr std::size_t kProdukMinSlots = 3;
// Counts the base unit as slot 1, so the last group is number 20, the highest the import reads.
constexpr std::size_t kProdukMaxSlots = 20;
// The columns from kode_produk to stok_awal; the numbered groups follow them.
constexpr std::size_t kProdukBaseColumns = 9;

CsvExportTable produk_layout(const std::vector<ExportProduct>& products) {
  std::size_t slots = kProdukMinSlots;
  // The product with the most units sets the width for the whole file. With at most three units
  // the header has 9 + 2 * 5 = 19 columns; one product with five units makes it 9 + 4 * 5 = 29 for
  // every row.
  for (const ExportProduct& p : products) slots = std::max(slots, p.units.size());
  slots = std::min(slots, kProdukMaxSlots);
  // The import's own columns: the product and its base unit up to stok_awal,
  // then as many unit groups as the products need.
  CsvExportTable t{{kProdukCsvColumns.begin(), kProdukCsvColumns.begin() + kProdukBaseColumns}, {}};
  for (std::size_t n = 2; n <= slots; ++n) {
    // The same order as the five unit cells inserted into each row below; change both together.
    for (std::string_view name : {"satuan", "konversi", "harga_beli", "harga_jual", "barcode"}) {
      t.header.push_back(std::string(name) + "_" + std::to_string(n));
    }
  }
  for (const ExportProduct& p : products) {
    // From here to the stock cell, the order must follow the first nine names of
    // kProdukCsvColumns.
    std::vector<std::string> row = {p.kode_produk, p.nama_produk, p.kategori, p.merk};
    if (!p.units.empty()) {
      // The base unit's conversion is 1 by definition and has no column.
      const ExportUnit& base = p.units.front();
      row.insert(row.end(), {base.nama_satuan, base.harga_beli, base.harga_jual, base.kode});
    } else {
      // Four empty cells stand in for the missing base unit, so that the stock still lands under
      // stok_awal.
      row.resize(row.size() + 4);
    }
    // Current stock goes out as stok_awal. The import uses that column only when it creates a
    // product, so reading the file back leaves the stock of existing products alone.
    row.push_back(p.stok_dasar);
    for (std::size_t n = 2; n <= slots; ++n) {
      // Group n is at index n - 1. A product with two units in a three-slot file fills group 2 and
      // gets five empty cells for group 3.
      if (n <= p.units.size()) {
        const ExportUnit& u = p.units[n - 1];
        row.insert(row.end(), {u.nama_satuan, u.konversi, u.harga_beli, u.harga_jual, u.kode});
      } else {
        row.resize(row.size() + 5);
      }
    }
    t.rows.push_back(std::move(row));
  }
  return t;
}

CsvExportTable produk_web_layout(const std::vector<ExportProduct>& products) {
  CsvExportTable t{{"Kode Item", "Barcode", "Nama", "Kategori", "Merk", "Stok (info saja)", "Konversi",
                    "Status (info saja)", "Satuan", "Harga Beli", "Harga Jual"},
                   {}};
  for (const ExportProduct& p : products) {
    std::string merk = trim_white_space(p.merk).empty() ? "-" : p.merk;
    std::string status = p.is_active == "0" ? "Discontinue" : "Aktif";
    // One row per unit, with the product's values repeated: three units give three rows, and a
    // product without units gives none.
    for (const ExportUnit& u : p.units) {
      // A unit code equal to the product code, such as "abc1" beside "ABC1", is left blank, so the
      // column shows only codes that differ from the item's own.
      std::string barcode = equals_ignoring_ascii_case(u.kode, p.kode_produk) ? std::string() : u.kode;
      t.rows.push_back({p.kode_produk, barcode, p.nama_produk, p.kategori, merk, p.stok_dasar, u.konversi, status,
                        u.nama_satuan, u.harga_beli, u.harga_jual});
    }
  }
  return t;
}

// ---- One-query kinds -----------------------------------------------------------------

struct CsvQueryKind {
  std::string_view entity;
  // Its length is also the number of columns read from the query, so it needs one name per
  // selected column, in the same order.
  std::vector<std::string> header;
  std::string_view sql;
  // Zero-based positions of the selected columns that get the strict formula guard.
  std::vector<int> guarded;
  bool dated;  // binds the range's start and end as ?1 and ?2
};

// The stok kind joins only the unit with the smallest conversion, so a product normally takes one
// row. The telepon columns are left out of the guarded lists on purpose of the looser guard: a
// number like "+62812" keeps its plus sign without an apostrophe. The dated kinds compare
// created_at with both bounds included.
const CsvQueryKind kCsvQueryKinds[] = {
    {"stok",
     {"kode_produk", "nama_produk", "satuan_dasar", "stok_dasar", "harga_beli", "harga_jual"},
     "SELECT p.kode_produk, p.nama_produk, s.nama_satuan, COALESCE(p.stok_dasar, 0), COALESCE(u.harga_beli, 0), "
     "COALESCE(u.harga_jual, 0) FROM data_produk p "
     "LEFT JOIN data_produk_satuan u ON u.id_produk = p.id_produk "
     "AND u.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
     "LEFT JOIN data_satuan s ON s.id_satuan = u.id_satuan "
     "ORDER BY p.nama_produk COLLATE NOCASE, p.id_produk, u.id",
     {0, 1, 2},
     false},
    {"member",
     {"kode_member", "nama", "alamat", "telepon"},
     "SELECT kode_member, nama, alamat, telepon FROM member ORDER BY nama COLLATE NOCASE, id_member",
     {0, 1, 2},
     false},
    {"supplier",
     {"nama", "alamat", "telepon"},
     "SELECT nama, alamat, telepon FROM supplier ORDER BY nama COLLATE NOCASE, id_supplier",
     {0, 1},
     false},
    {"kategori",
     {"nama_kategori", "urutan"},
     "SELECT nama_kategori, COALESCE(urutan, 0) FROM kategori "
     "ORDER BY urutan, nama_kategori COLLATE NOCASE, id_kategori",
     {0},
     false},
    {"penjualan",
     {"id_penjualan", "tanggal", "kasir", "member", "total_item", "total_harga", "diskon", "bayar", "diterima",
      "status", "alasan_void"},
     "SELECT p.id_penjualan, p.created_at, u.name, m.nama, COALESCE(p.total_item, 0), COALESCE(p.total_harga, 0), "
     "COALESCE(p.diskon, 0), COALESCE(p.bayar, 0), COALESCE(p.diterima, 0), COALESCE(p.status, 'selesai'), "
     "p.void_reason FROM penjualan p LEFT JOIN users u ON u.id = p.id_user "
     "LEFT JOIN member m ON m.id_member = p.id_member "
     "WHERE p.created_at >= ?1 AND p.created_at <= ?2 ORDER BY p.created_at, p.id_penjualan",
     {2, 3, 10},
     true},
    {"penjualan_detail",
     {"id_penjualan", "tanggal", "kode_produk", "nama_produk", "satuan", "harga_jual", "jumlah", "subtotal", "status"},
     "SELECT d.id_penjualan, p.created_at, pr.kode_produk, "
     "CASE WHEN pr.id_produk IS NULL THEN 'Produk Dihapus' ELSE pr.nama_produk END, s.nama_satuan, "
     "COALESCE(d.harga_jual, 0), COALESCE(d.jumlah, 0), COALESCE(d.subtotal, 0), COALESCE(p.status, 'selesai') "
     "FROM penjualan_detail d JOIN penjualan p ON p.id_penjualan = d.id_penjualan "
     "LEFT JOIN data_produk pr ON pr.id_produk = d.id_produk LEFT JOIN data_satuan s ON s.id_satuan = d.id_satuan "
     "WHERE p.created_at >= ?1 AND p.created_at <= ?2 "
     "ORDER BY p.created_at, d.id_penjualan, d.id_penjualan_detail",
     {2, 3, 4},
     true},
    {"pembelian",
     {"id_pembelian", "tanggal", "no_faktur", "supplier", "total_item", "total_harga", "status"},
     "SELECT b.id_pembelian, b.created_at, b.no_faktur, s.nama, COALESCE(b.total_item, 0), "
     "COALESCE(b.total_harga, 0), COALESCE(b.status, 'selesai') FROM pembelian b "
     "LEFT JOIN supplier s ON s.id_supplier = b.id_supplier "
     "WHERE b.created_at >= ?1 AND b.created_at <= ?2 ORDER BY b.created_at, b.id_pembelian",
     {2, 3},
     true},
};

// Points into the static table, so the result stays valid; nullptr means the name is not a
// one-query kind.
const CsvQueryKind* find_query_kind(std::string_view entity) {
  for (const CsvQueryKind& k : kCsvQueryKinds) {
    if (k.entity == entity) return &k;
  }
  return nullptr;
}

Result<CsvExportTable> read_query_kind(Db& db, const CsvQueryKind& kind, const CsvExportRequest& request) {
  Query q = db.query(kind.sql);
  if (kind.dated) {
    // A malformed date, or an end before the start, fails here before a row is read. Without dates
    // the range runs from 1970-01-01 to 2999-12-31. Kinds that are not dated ignore both fields.
    ORVEN_TRY(auto range, export_date_range(request.date_start, request.date_end));
    q.bind_all(range.first, range.second);
  }
  return CsvExportTable{kind.header, query_text_rows(q, static_cast<int>(kind.header.size()), kind.guarded)};
}

Result<CsvExportResult> write_export_file(Db& db, std::int64_t actor_id, const CsvExportRequest& request,
                                          const CsvExportTable& table) {
  // The audit entry comes after this line, so an export whose file could not be written is not
  // logged as done.
  ORVEN_CHECK(write_csv_file(request.path, request.own_folders, table.header, table.rows));
  // Counts lines of the file below the header, not products: in produk_web a product with three
  // units counts three times.
  std::uint64_t rows = table.rows.size();
  write_audit_log(db, actor_id, "csv.export", request.entity, 0, Json{{"rows", rows}});
  return CsvExportResult{request.path.string(), rows};
}

Result<Json> db_csv_export(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  CsvExportRequest request;
  request.entity = args.text("entity");
  request.path = args.file_path("path");
  request.date_start = args.opt_text("dateStart");
  request.date_end = args.opt_text("dateEnd");
  request.own_folders = get_own_folders(ctx.app);
  // Declared outside the task, so it is destroyed only after run_task has returned and the rows
  // read for the export are released.
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_task(ctx, {}, [&](Db& db) -> Result<Json> {
    ORVEN_TRY(CsvExportResult r, export_csv(db, actor_id, request));
    return Json{{"path", r.path}, {"rows", r.rows}};
  });
}

constexpr CommandRow kCsvExportCommands[] = {
    {"db_csv_export", db_csv_export, orven::Access::SignedIn, orven::Pool::Blocking},
};

}  // namespace

Result<CsvExportResult> export_csv(Db& db, std::int64_t actor_id, const CsvExportRequest& request) {
  // The command table asks only for a signed-in user; the admin check sits here, ahead of any
  // export query, and so covers every caller of this function.
  ORVEN_CHECK(require_admin(db, actor_id));
  // The queries report database errors by throwing; this turns them into a failed result for the
  // caller.
  return db_errors_as_failure([&]() -> Result<CsvExportResult> {
    CsvExportTable table;
    if (request.entity == "produk" || request.entity == "produk_web") {
      // Both product kinds share one load and differ only in layout.
      std::vector<ExportProduct> products = load_export_products(db);
      table = request.entity == "produk" ? produk_layout(products) : produk_web_layout(products);
    } else if (const CsvQueryKind* kind = find_query_kind(request.entity)) {
      ORVEN_TRY(table, read_query_kind(db, *kind, request));
    } else {
      // An unknown kind ends here, before a file is touched.
      return fail("Jenis data ekspor tidak dikenal");
    }
    return write_export_file(db, actor_id, request, table);
  });
}

std::span<const CommandRow> csv_export_commands() { return kCsvExportCommands; }

}  // namespace orven::db
