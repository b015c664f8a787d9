// The front door's registry of roads (declared in db/store/front_door.h): each
// row names the bound of the file its road reads, which the areas that read
// those files hold from the same place (db/store/road_bounds.h).
#include "db/store/front_door.h"

#include <span>

#include "db/store/road_bounds.h"

namespace orven::db {
namespace {

constexpr RoadInfo kRoads[] = {
    {Road::InspectBackup, "db_inspect_backup", "path", RoadTakes::Database, kPlainSuffix, kMaxDatabaseBytes},
    {Road::InspectPackage, "db_inspect_backup", "path", RoadTakes::Package, kPackageSuffix, kMaxPackageFileBytes},
    {Road::RestoreBackup, "db_restore_backup", "path", RoadTakes::Database, kPlainSuffix, kMaxDatabaseBytes},
    {Road::RestorePackage, "db_restore_backup", "path", RoadTakes::Package, kPackageSuffix, kMaxPackageFileBytes},
    {Road::LegacyPreview, "db_import_legacy_preview", "path", RoadTakes::Database, kPlainSuffix, kMaxDatabaseBytes},
    {Road::LegacyImport, "db_import_legacy_db", "path", RoadTakes::Database, kPlainSuffix, kMaxDatabaseBytes},
    {Road::CsvPreview, "db_csv_preview", "path", RoadTakes::Text, ".csv", kCsvReadMaxBytes},
    {Road::CsvImport, "db_csv_import", "path", RoadTakes::Text, ".csv", kCsvReadMaxBytes},
    {Road::ShopLogo, "db_save_logo_toko", "sourcePath", RoadTakes::Image, ".png", kMaxLogoBytes},
    {Road::ProductPhoto, "db_save_produk_foto", "sourcePath", RoadTakes::Image, ".png", kMaxPhotoBytes},
    {Road::PhotoImport, "db_import_foto_produk", "folder", RoadTakes::PhotoFolder, ".jpg", kMaxPhotoBytes},
    {Road::Asset, "/asset/", "path", RoadTakes::Served, ".png", kMaxPackagePhotoBytes},
    // A photo past the bound the unpacking holds would make a package that
    // cannot be restored: it is left out.
    {Road::PackagePhotos, "db_backup_pack", "withMedia", RoadTakes::PackedPhoto, ".jpg", kMaxPackagePhotoBytes},
    {Road::AutoPackagePhotos, "run_auto_backup", "", RoadTakes::PackedPhoto, ".jpg", kMaxPackagePhotoBytes},
    {Road::BackupList, "db_list_backups", "", RoadTakes::OwnBackup, kPackageSuffix, kMaxPackageFileBytes},
    {Road::SecondCopy, "db_backup_now", "", RoadTakes::OwnBackup, kPlainSuffix, kMaxPackageFileBytes},
};

}  // namespace

std::span<const RoadInfo> roads() { return kRoads; }

const RoadInfo& road_info(Road road) {
  for (const RoadInfo& info : kRoads) {
    if (info.road == road) return info;
  }
  return kRoads[0];  // every road has its row; a test holds the table to it
}

}  // namespace orven::db
