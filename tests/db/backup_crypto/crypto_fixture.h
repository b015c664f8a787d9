#pragma once
// Packages written and opened by the file layer over a package fixture, with
// the neighbouring services stood in: names of a fixed second and a recorded
// backup time.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db/backup_crypto.h"
#include "db/backup_pack/package_fixture.h"
#include "db/store/own_files.h"
#include "test_support/own_path.h"
#include "test_support/pinned_clock.h"

namespace orven::test {

class CryptoFixture : public PackageFixture {
 public:
  db::PackageServices services() {
    return db::PackageServices{test::own_path(tmp_dir()), scratch_snapshot,
                               [this](const std::string& created_at) -> Status {
                                 if (record_failure) return fail(*record_failure);
                                 recorded.push_back(created_at);
                                 return ok();
                               },
                               own_files()};
  }
  // A package named "{prefix}-{the stamp of `moment`}.orvenbak", or with the counter BackupName gives.
  Result<std::filesystem::path> write(std::optional<std::string> password, bool with_media = false,
                                      std::string prefix = "orven-backup", std::uint32_t iterations = 1000) {
    db::BackupName name = [&] {
      PinnedClock clock(moment);
      return db::BackupName::take(out_dir(), prefix + "-", db::kPackageSuffix);
    }();
    return db::write_backup_package(connection(), photo_dir(), name, "0.10.5",
                                    db::PackOptions{std::move(password), iterations, with_media}, services());
  }
  Result<db::OpenedPackage> open(const std::filesystem::path& file, std::optional<std::string> password,
                                 bool photos = true) {
    return db::open_backup_package(db::Road::RestorePackage, db::OwnFiles(AppHandle{tmp_dir() / "data"}), file, photos,
                                   password, test::own_path(tmp_dir()));
  }

  std::string moment = "2025-01-31 23:59:07";
  std::optional<std::string> record_failure;
  std::vector<std::string> recorded;
};

// Runs the container oracle; answers its exit status.
inline int run_oracle(const std::string& arguments) {
  return std::system(("python3 " ORVEN_CONTAINER_ORACLE " " + arguments).c_str());
}

}  // namespace orven::test
