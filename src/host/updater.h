#pragma once
// The updater: asks the configured endpoint for a newer release, downloads
// it, verifies its minisign signature with the configured public key before
// anything else is done with it, and replaces the program's executable. Only
// the newest release found is kept; its verified download waits for the
// install in an unnamed temporary file, not in memory.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

#include "base/result.h"

namespace orven::host {

struct UpdaterSettings {
  std::string endpoint;  // may hold "{{current_version}}"; empty: no update is ever offered
  std::string pubkey;    // base64 of a minisign public-key file
  std::string current_version;
  std::filesystem::path executable;  // the file an install replaces
};

// The settings this program was built with (endpoint and key are build settings).
UpdaterSettings updater_settings_from_build();

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// Reads the configured key: the base64 of a minisign public-key file.
Result<MinisignKey> parse_minisign_public_key(std::string_view base64_file);

// Checks `data` against a minisign signature file (its text), both the
// signature of the data and the signature over its trusted comment.
Status verify_minisign(const MinisignKey& key, std::string_view data, std::string_view signature_file);

// Compares two versions "major.minor.patch" (a leading "v" allowed): <0, 0, >0.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct Release {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// Reads a release description; answers none when it is not newer than `current`.
Result<std::optional<Release>> parse_release(std::string_view body, std::string_view current);

class Updater {
 public:
  using OnEvent = std::function<void(const Json&)>;

  explicit Updater(UpdaterSettings settings);

  // Null when no newer release exists (or none is configured), else the
  // release for the page: {rid, version, currentVersion, body, date}.
  Result<Json> check(std::chrono::milliseconds timeout);
  // Downloads and verifies the release; reports "Started", "Progress", "Finished".
  Status download(std::uint64_t rid, const OnEvent& on_event);
  // Replaces the executable with the downloaded, verified release.
  Status install(std::uint64_t rid);
  Status download_and_install(std::uint64_t rid, const OnEvent& on_event);

 private:
  class DownloadFile;
  struct Pending {
    std::uint64_t rid = 0;
    Release release;
    std::shared_ptr<const DownloadFile> verified;
  };

  UpdaterSettings settings_;
  std::mutex mu_;
  std::optional<Pending> pending_;
  std::uint64_t next_rid_ = 1;
};

// Replaces `target` by the whole content of the open file `source` in one
// step: a sibling temporary file, made executable and synced, renamed over it.
Status replace_executable(const std::filesystem::path& target, int source);

}  // namespace orven::host
