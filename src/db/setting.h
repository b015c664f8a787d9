#pragma once
// The shop's settings rows (identity, paper, receipt layout, printers, logo)
// and the stored shop logo. The row with the lowest id_setting is the one in
// force; every reader takes the first element of db_get_all_settings.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command.h"
#include "base/json.h"
#include "base/result.h"
#include "db/store/database.h"
#include "db/store/road_bounds.h"

namespace orven::db {

class OwnFiles;

// One row as the page receives it. A value of another storage class in a text
// column reads as SQLite's text of it; an id column that holds no integer
// reads as null.
struct Setting {
  std::optional<std::int64_t> id_setting;
  std::optional<std::int64_t> id_cabang;
  std::optional<std::string> nama_perusahaan;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> path_logo;
  std::optional<std::string> path_kartu_member;
  std::optional<std::string> lebar_kertas;
  std::optional<std::string> tipe_nota;
  std::optional<std::string> printer_struk;
  std::optional<std::string> printer_invoice;
  std::optional<std::string> printer_laporan;
  std::optional<std::string> printer_bluetooth;
  std::optional<std::string> format_struk;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
};

// The writable fields; an absent one is stored as NULL.
struct SettingPayload {
  std::optional<std::int64_t> id_cabang;
  std::optional<std::string> nama_perusahaan;
  std::optional<std::string> alamat;
  std::optional<std::string> telepon;
  std::optional<std::string> path_logo;
  std::optional<std::string> path_kartu_member;
  std::optional<std::string> lebar_kertas;
  std::optional<std::string> tipe_nota;
  std::optional<std::string> printer_struk;
  std::optional<std::string> printer_invoice;
  std::optional<std::string> printer_laporan;
  std::optional<std::string> format_struk;
  std::optional<std::string> printer_bluetooth;
};

Json to_json(const Setting& s);

// Every row, lowest id first. Throws DbError.
std::vector<Setting> get_all_settings(Db& db);
// The row, or "Query returned no rows".
Result<Setting> get_setting_by_id(Db& db, std::int64_t id_setting);
// The shop's name as typed, checked as every name is (check_name_chars) with
// the label "Nama toko": it heads every receipt and the customer display. The
// first-run setup and the settings writer both apply it.
Status check_shop_name(std::string_view nama_perusahaan);

// The fields are stored as given, except that a shop's name is refused by
// check_shop_name.
//
// The new row's id, or the name's refusal. Throws DbError (SQLite's NOT NULL
// message included).
Result<std::int64_t> create_setting(Db& db, const SettingPayload& payload);
// False when no row has the id, or the name's refusal. Throws DbError.
Result<bool> update_setting(Db& db, std::int64_t id_setting, const SettingPayload& payload);
// False when no row has the id. Throws DbError.
bool delete_setting(Db& db, std::int64_t id_setting);

// The largest logo file accepted is the front door's kMaxLogoBytes
// (db/store/road_bounds.h).

// The picked logo read whole through the front door (at most
// kMaxLogoBytes), or the message that tells why not.
Result<std::string> read_shop_logo(const OwnFiles& own, const std::filesystem::path& source);

// Checks the image's type, writes it (mode 0600) into media/logo (folders
// made 0700) as "logo_<milliseconds>.<type>" and removes the other files
// there that no settings row names; answers the stored copy's full path or a
// message.
Result<std::string> save_shop_logo(Db& db, const std::filesystem::path& media_dir, std::string_view image);

// The five settings commands and db_save_logo_toko.
std::span<const CommandRow> setting_commands();

}  // namespace orven::db
