#include "db/setting.h"
#include "db/stored_rules.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <system_error>

#include "db/store/connection.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/store/photo_folder.h"
#include "db/store/task.h"
#include "db/text_rules.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

// Text columns are cast so that a number or blob stored in them (a copy from
// an older database, a text that SQLite's affinity turned into a number)
// still reads as a row instead of making the whole list unreadable.
constexpr std::string_view kSettingSelect =
    "SELECT id_setting, CASE WHEN typeof(id_cabang) = 'integer' THEN id_cabang END, "
    "CAST(nama_perusahaan AS TEXT), CAST(alamat AS TEXT), CAST(telepon AS TEXT), CAST(path_logo AS TEXT), "
    "CAST(path_kartu_member AS TEXT), CAST(lebar_kertas AS TEXT), CAST(tipe_nota AS TEXT), "
    "CAST(printer_struk AS TEXT), CAST(printer_invoice AS TEXT), CAST(printer_laporan AS TEXT), "
    "CAST(printer_bluetooth AS TEXT), CAST(format_struk AS TEXT), CAST(created_at AS TEXT), "
    "CAST(updated_at AS TEXT) FROM setting";

// Parameters are numbered by column name below, so the payload's field order
// and the statements' column order never have to agree.
constexpr std::string_view kSettingInsert =
    "INSERT INTO setting (id_cabang, nama_perusahaan, alamat, telepon, path_logo, path_kartu_member, lebar_kertas, "
    "tipe_nota, printer_struk, printer_invoice, printer_laporan, printer_bluetooth, format_struk) "
    "VALUES (:id_cabang, :nama_perusahaan, :alamat, :telepon, :path_logo, :path_kartu_member, :lebar_kertas, "
    ":tipe_nota, :printer_struk, :printer_invoice, :printer_laporan, :printer_bluetooth, :format_struk)";
constexpr std::string_view kSettingUpdate =
    "UPDATE setting SET id_cabang = :id_cabang, nama_perusahaan = :nama_perusahaan, alamat = :alamat, "
    "telepon = :telepon, path_logo = :path_logo, path_kartu_member = :path_kartu_member, "
    "lebar_kertas = :lebar_kertas, tipe_nota = :tipe_nota, printer_struk = :printer_struk, "
    "printer_invoice = :printer_invoice, printer_laporan = :printer_laporan, "
    "printer_bluetooth = :printer_bluetooth, format_struk = :format_struk, "
    "updated_at = datetime('now', 'localtime') WHERE id_setting = :id_setting";

Setting read_setting(const Query& q) {
  return Setting{q.opt_int64(0), q.opt_int64(1), q.opt_text(2),  q.opt_text(3), q.opt_text(4),  q.opt_text(5),
                 q.opt_text(6),  q.opt_text(7),  q.opt_text(8),  q.opt_text(9), q.opt_text(10), q.opt_text(11),
                 q.opt_text(12), q.opt_text(13), q.opt_text(14), q.opt_text(15)};
}

// Binds each payload field to the parameter of its column's name.
void bind_payload(Query& q, const SettingPayload& p) {
  auto bind = [&](std::string_view name, const auto& value) { q.bind_named(name, value); };
  bind(":id_cabang", p.id_cabang);
  bind(":nama_perusahaan", p.nama_perusahaan);
  bind(":alamat", p.alamat);
  bind(":telepon", p.telepon);
  bind(":path_logo", p.path_logo);
  bind(":path_kartu_member", p.path_kartu_member);
  bind(":lebar_kertas", p.lebar_kertas);
  bind(":tipe_nota", p.tipe_nota);
  bind(":printer_struk", p.printer_struk);
  bind(":printer_invoice", p.printer_invoice);
  bind(":printer_laporan", p.printer_laporan);
  bind(":format_struk", p.format_struk);
  bind(":printer_bluetooth", p.printer_bluetooth);
}

SettingPayload read_payload(const Args& args) {
  auto r = args["payload"].record("SettingPayload", 13);
  SettingPayload p;
  p.id_cabang = r["id_cabang"].opt_i64();
  p.nama_perusahaan = r["nama_perusahaan"].opt_text();
  p.alamat = r["alamat"].opt_text();
  p.telepon = r["telepon"].opt_text();
  p.path_logo = r["path_logo"].opt_text();
  p.path_kartu_member = r["path_kartu_member"].opt_text();
  p.lebar_kertas = r["lebar_kertas"].opt_text();
  p.tipe_nota = r["tipe_nota"].opt_text();
  p.printer_struk = r["printer_struk"].opt_text();
  p.printer_invoice = r["printer_invoice"].opt_text();
  p.printer_laporan = r["printer_laporan"].opt_text();
  p.format_struk = r["format_struk"].opt_text();
  p.printer_bluetooth = r["printer_bluetooth"].opt_text();
  return p;
}

constexpr DoorTexts kLogoTexts = {"File logo tidak ditemukan: {}", "Pilih file gambar yang valid",
                                  "Ukuran logo maksimal {} MB (file ini {:.1f} MB)",
                                  "Tidak bisa membaca file gambar: {}"};

std::int64_t now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Removes every file of the logo folder except the new one and those that a
// settings row still names, so a cancelled form never leaves the row in
// force pointing at a deleted file. Failures here never fail the save.
void remove_unused_logos(Db& db, const fs::path& folder, const fs::path& keep) {
  std::set<std::string> named;
  try {
    auto q = db.query("SELECT CAST(path_logo AS TEXT) FROM setting WHERE path_logo IS NOT NULL");
    while (q.step()) named.insert(q.text(0));
  } catch (const DbError&) {
    return;  // without knowing which files are in use, none is removed
  }
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const fs::path& p = entry.path();
    if (p == keep || named.contains(path_text(p))) continue;
    std::error_code ignored;
    if (!entry.is_directory(ignored)) fs::remove(p, ignored);
  }
}

Result<Json> db_get_all_settings(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    Json rows = Json::array();
    for (const Setting& s : get_all_settings(db)) rows.push_back(to_json(s));
    return rows;
  });
}

Result<Json> db_get_setting_by_id(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("idSetting");
  return run_task(ctx, kBareTextTask, [&](Db& db) { return get_setting_by_id(db, id); });
}

Result<Json> db_create_setting(const Args& args, const CommandContext& ctx) {
  SettingPayload payload = read_payload(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) { return create_setting(db, payload); });
}

Result<Json> db_update_setting(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("idSetting");
  SettingPayload payload = read_payload(args);
  return run_task(ctx, kBareTextTask, [&](Db& db) { return update_setting(db, id, payload); });
}

Result<Json> db_delete_setting(const Args& args, const CommandContext& ctx) {
  std::int64_t id = args.i64("idSetting");
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> { return Json(delete_setting(db, id)); });
}

Result<Json> db_save_logo_toko(const Args& args, const CommandContext& ctx) {
  fs::path source = args.file_path("sourcePath");
  // One descriptor, its bound checked on it and while reading; read whole
  // before a connection is taken.
  ORVEN_TRY(std::string image, read_shop_logo(OwnFiles(ctx.app), source));
  return run_task(ctx, kBareTextTask, [&](Db& db) { return save_shop_logo(db, get_media_dir(ctx.app), image); });
}

// Only the settings screen changes settings, and only an Admin opens it; the
// shop's name and logo are read before sign-in and by the customer display.
constexpr CommandRow kSettingCommands[] = {
    reading({"db_get_all_settings", db_get_all_settings, Access::Public}),
    reading({"db_get_setting_by_id", db_get_setting_by_id, Access::SignedIn}),
    {"db_create_setting", db_create_setting, Access::Admin},
    {"db_update_setting", db_update_setting, Access::Admin},
    {"db_delete_setting", db_delete_setting, Access::Admin},
    {"db_save_logo_toko", db_save_logo_toko, Access::Admin},
};

}  // namespace

Json to_json(const Setting& s) {
  return Json{{"id_setting", json_or_null(s.id_setting)},
              {"id_cabang", json_or_null(s.id_cabang)},
              {"nama_perusahaan", json_or_null(s.nama_perusahaan)},
              {"alamat", json_or_null(s.alamat)},
              {"telepon", json_or_null(s.telepon)},
              {"path_logo", json_or_null(s.path_logo)},
              {"path_kartu_member", json_or_null(s.path_kartu_member)},
              {"lebar_kertas", json_or_null(s.lebar_kertas)},
              {"tipe_nota", json_or_null(s.tipe_nota)},
              {"printer_struk", json_or_null(s.printer_struk)},
              {"printer_invoice", json_or_null(s.printer_invoice)},
              {"printer_laporan", json_or_null(s.printer_laporan)},
              {"printer_bluetooth", json_or_null(s.printer_bluetooth)},
              {"format_struk", json_or_null(s.format_struk)},
              {"created_at", json_or_null(s.created_at)},
              {"updated_at", json_or_null(s.updated_at)}};
}

std::vector<Setting> get_all_settings(Db& db) {
  std::vector<Setting> rows;
  auto q = db.query(std::string(kSettingSelect) + " ORDER BY id_setting ASC");
  while (q.step()) rows.push_back(read_setting(q));
  return rows;
}

Result<Setting> get_setting_by_id(Db& db, std::int64_t id_setting) {
  return db_errors_as_failure([&]() -> Result<Setting> {
    auto q = db.query(std::string(kSettingSelect) + " WHERE id_setting = ?1");
    q.bind(1, id_setting);
    if (!q.step()) return fail("Query returned no rows");
    return read_setting(q);
  });
}

Result<std::int64_t> create_setting(Db& db, const SettingPayload& payload) {
  // No name (null) is left to the column's NOT NULL rule.
  if (payload.nama_perusahaan) ORVEN_CHECK(check_shop_name(*payload.nama_perusahaan));
  auto q = db.query(kSettingInsert);
  bind_payload(q, payload);
  q.run();
  return db.last_insert_id();
}

Result<bool> update_setting(Db& db, std::int64_t id_setting, const SettingPayload& payload) {
  if (payload.nama_perusahaan) ORVEN_CHECK(check_shop_name(*payload.nama_perusahaan));
  auto q = db.query(kSettingUpdate);
  bind_payload(q, payload);
  q.bind_named(":id_setting", id_setting);
  return q.run() > 0;
}

Status check_shop_name(std::string_view nama_perusahaan) { return check_name_chars(nama_perusahaan, "Nama toko"); }

bool delete_setting(Db& db, std::int64_t id_setting) {
  return db.query("DELETE FROM setting WHERE id_setting = ?1").bind_all(id_setting).run() > 0;
}

Result<std::string> read_shop_logo(const OwnFiles& own, const fs::path& source) {
  return read_outside_file(Road::ShopLogo, own, source, kLogoTexts);
}

Result<std::string> save_shop_logo(Db& db, const fs::path& media_dir, std::string_view image) {
  ORVEN_TRY(std::string ext, detect_image_format(image));

  fs::path folder = media_dir / "logo";
  std::error_code ec = platform::create_private_dirs(folder);
  if (ec) return fail("Gagal membuat folder logo: " + ec.message());
  // Two saves within one millisecond get distinct names.
  std::int64_t millis = now_millis();
  fs::path target = folder / fmt::format("logo_{}.{}", millis, ext);
  while (fs::exists(target, ec)) target = folder / fmt::format("logo_{}.{}", ++millis, ext);
  // Private to the owner, and under its name only when complete.
  platform::PartialFile out(target);
  ec = out.error();
  if (!ec) ec = out.write_all(image);
  if (!ec) ec = out.commit(platform::PartialFile::Mode::NoClobber);
  if (ec) return fail("Gagal menyalin logo: " + ec.message());
  remove_unused_logos(db, folder, target);
  return path_text(target);
}

std::span<const CommandRow> setting_commands() { return kSettingCommands; }

void add_setting_stored_rules(StoredRules& rules) {
  rules.texts.push_back({"setting", "nama_perusahaan", [](std::string_view text, std::string_view label) {
                           // check_shop_name's own check, naming the value as the caller does.
                           return check_name_chars(text, label);
                         }});
  // The online edition's branch of the shop.
  rules.links.push_back({"setting", "id_cabang", StoredLinkKind::Outside});
  // The shop's printing settings are kept as the page gives them; its
  // address and phone as typed.
  rules.declare("setting", StoredForm::Key, {"id_setting"});
  rules.declare("setting", StoredForm::Free,
                {"alamat", "telepon", "lebar_kertas", "tipe_nota", "printer_struk", "format_struk", "printer_invoice",
                 "printer_laporan", "printer_bluetooth", "path_logo", "path_kartu_member"});
  rules.declare("setting", StoredForm::Time, {"created_at", "updated_at"});
  // The program's kept values by name (the backup's, the stock's, the
  // FIFO method), each read by its own writer.
  rules.declare("sync_metadata", StoredForm::Key, {"id"});
  rules.declare("sync_metadata", StoredForm::Free, {"key", "value"});
  rules.declare("sync_metadata", StoredForm::Time, {"updated_at"});
}

}  // namespace orven::db
