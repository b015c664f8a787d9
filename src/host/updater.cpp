/*
 * Finds, fetches, verifies and installs a newer release. check() reads the release description and
 * stores the release as pending_ under a fresh rid. download() then streams its file to an unnamed
 * temporary file, maps it for the signature check and attaches it to pending_, and install()
 * copies the attached file over the executable. The rid ties the three calls together: one that no
 * longer matches pending_ is refused. mu_ guards pending_ and next_rid_ and is held only for short
 * reads and updates, not during network transfers, verification or copying.
 */
#include "host/updater.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "platform/private_files.h"

#ifndef ORVEN_UPDATE_ENDPOINT
#define ORVEN_UPDATE_ENDPOINT ""
#endif
#ifndef ORVEN_UPDATE_PUBKEY
#define ORVEN_UPDATE_PUBKEY ""
#endif

namespace orven::host {
namespace {

constexpr std::string_view kUpdaterLog = "pos_desktop_lib::host::updater";
constexpr std::string_view kVersionPlaceholder = "{{current_version}}";
// A release larger than this is not a build of this program.
constexpr std::size_t kMaxDownload = 512u * 1024 * 1024;
// The description is held in memory as a whole, so its bound is far below that of the download,
// which goes to a file.
constexpr std::size_t kMaxDescription = 1024 * 1024;

// The same text answers each way a signature can fail, from a malformed file to a foreign key id,
// so the caller does not learn which check refused it.
constexpr std::string_view kBadSignature = "Tanda tangan rilis tidak valid";
constexpr std::string_view kBadKey = "Kunci publik pembaruan tidak valid";
constexpr std::string_view kBadDescription = "Deskripsi rilis dari server pembaruan tidak valid";
// Also the answer for a rid that was valid once but whose release has since been replaced by a
// newer check or let go by an install.
constexpr std::string_view kUnknownRelease = "Rilis pembaruan tidak dikenal. Periksa pembaruan lagi.";

// Answers none for empty input, a length that is not a multiple of four, or a character outside
// the alphabet.
std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  for (char c : text) {
    // Line ends and spaces are dropped first, so wrapped base64 and a trailing newline are
    // accepted and do not upset the length check below.
    if (c != '\n' && c != '\r' && c != ' ') clean += c;
  }
  if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here. A 64-byte signature is
  // 88 characters ending in "==": 22 groups decode to 66 bytes, less 2 gives 64. The exact size
  // checks of the callers depend on this.
  std::size_t pad = clean.ends_with("==") ? 2 : clean.ends_with("=") ? 1 : 0;
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

// The lines of a minisign file, without line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the final
  // line end adds no empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Answers false for every failure, be it an unusable key, a failed allocation or a signature that
// does not match.
bool ed25519_verify(const MinisignKey& key, std::string_view message, std::string_view signature) {
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.public_key.data(), key.public_key.size());
  if (!pkey) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so no digest is named and the message is passed in one call
  // instead of in pieces.
  bool good = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // Both free functions accept null, so a context that could not be created needs no branch of its
  // own.
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return good;
}

// Gives the 64 raw digest bytes, not hex text, since those bytes are themselves the signed message
// for a prehashed signature.
std::optional<std::string> blake2b512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(digest), len);
}

struct Fetch {
  std::string body;  // empty when the body went to a file
  long status = 0;
};

// What on_data needs to know and leaves behind. curl hands it back as a plain pointer, so it lives
// on http_get's stack for the whole transfer.
struct Transfer {
  std::string* out;  // the body in memory, unless it goes to `fd`
  int fd;
  std::size_t limit;
  // Null for a transfer that reports nothing, such as the release description.
  const Updater::OnEvent* on_event;
  CURL* curl;
  std::size_t received = 0;
  bool started = false;
  bool too_large = false;
  // The errno of a failed write, kept because later calls inside curl may overwrite errno before
  // http_get builds its message.
  int write_error = 0;
};

// A write may take only part of the data or be interrupted by a signal, so it loops until
// everything is written. On false, errno still holds the reason.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Called by curl for each piece of the body. Any return value other than the size offered makes
// curl abort the transfer, so 0 means stop, and the field set beforehand tells http_get why.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Checked before the piece is stored, so no more than `limit` bytes are ever kept, even when the
  // server announced no length.
  if (t->received + n > t->limit) {
    t->too_large = true;
    return 0;
  }
  if (t->on_event && *t->on_event) {
    // "Started" waits for the first piece because the headers, and with them the content length,
    // have arrived by then. A body without any bytes therefore sends no "Started".
    if (!t->started) {
      t->started = true;
      curl_off_t length = -1;
      curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      Json data_json = Json::object();
      // curl reports -1 when the server gave no length; the field is then left out rather than
      // sent as a negative number.
      if (length >= 0) data_json["contentLength"] = length;
      (*t->on_event)({{"event", "Started"}, {"data", data_json}});
    }
    (*t->on_event)({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
  }
  if (t->fd >= 0) {
    if (!write_all(t->fd, data, n)) {
      t->write_error = errno;
      return 0;
    }
  } else {
    t->out->append(data, n);
  }
  t->received += n;
  return n;
}

// One GET, its body kept in memory or written to `fd`. `timeout` bounds the
// whole transfer when given; otherwise a transfer that stalls for 30 seconds
// is given up.
Result<Fetch> http_get(const std::string& url, std::optional<std::chrono::milliseconds> timeout,
                       const Updater::OnEvent* on_event, std::size_t limit, int fd = -1) {
  // A function-local static runs once even when several threads arrive together. The result is
  // remembered, so a failed initialisation fails every later transfer too.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return fail("Gagal menyiapkan koneksi pembaruan");
  CURL* curl = curl_easy_init();
  if (!curl) return fail("Gagal menyiapkan koneksi pembaruan");
  Fetch fetch;
  Transfer transfer{&fetch.body, fd, limit, on_event, curl};
  // curl writes a detailed message here during the transfer. It stays empty when curl has nothing
  // to add, and the generic text for the code is used instead.
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // The first address may be plain http, but a redirect is followed only to https, and at most
  // five times.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // Keeps curl from using signals for its timeouts, which would not suit a program with several
  // threads and its own signal handlers.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  if (timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout->count()));
  // Together with the next option: less than one byte a second over 30 seconds ends the transfer.
  // This also applies when `timeout` is given.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
  // Stops a body whose announced length is already over the limit; on_data catches the ones that
  // announce none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "orven-pos/" ORVEN_VERSION);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // A status such as 404 is not a curl error here. The transfer completes, and the caller must
  // look at `status` before using the body.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 0L);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetch.status);
  curl_easy_cleanup(curl);
  // The specific causes are tested before the general one: when on_data stops a transfer, `rc`
  // says only that writing failed, while the fields of `transfer` tell which limit or error it
  // was. A stalled transfer ends with the timeout code as well.
  if (rc == CURLE_OPERATION_TIMEDOUT) return fail("Waktu habis saat menghubungi server pembaruan");
  if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) return fail("Berkas pembaruan terlalu besar");
  if (transfer.write_error != 0)
    return fail(fmt::format("Gagal menyimpan unduhan pembaruan: {}", std::strerror(transfer.write_error)));
  if (rc != CURLE_OK)
    return fail(fmt::format("Gagal menghubungi server pembaruan: {}", *error ? error : curl_easy_strerror(rc)));
  return fetch;
}

// A file without a name in the temporary folder: it disappears with its
// descriptor, whatever ends the program.
Result<int> open_unnamed_temp_file() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  // Holds the descriptor until release() hands it on; from then on the caller must close it, which
  // download() leaves to DownloadFile.
  platform::Fd scratch(-1);
  if (auto failed = platform::open_scratch_file(dir, scratch))
    return fail(fmt::format("Gagal menyimpan unduhan pembaruan: {}", failed.message()));
  return scratch.release();
}

// Checks the signature over the whole file without reading it into memory.
Status verify_minisign_file(const MinisignKey& key, int fd, std::string_view signature_file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(std::string(kBadSignature));
  auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file is checked as empty data instead.
  if (size == 0) return verify_minisign(key, std::string_view(), signature_file);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return fail(std::string(kBadSignature));
  // Has to finish before the mapping is removed, as the view points straight into it.
  auto verified = verify_minisign(key, std::string_view(static_cast<const char*>(map), size), signature_file);
  ::munmap(map, size);
  return verified;
}

}  // namespace

UpdaterSettings updater_settings_from_build() {
  UpdaterSettings s;
  s.endpoint = ORVEN_UPDATE_ENDPOINT;
  s.pubkey = ORVEN_UPDATE_PUBKEY;
  s.current_version = ORVEN_VERSION;
  std::error_code ec;
  // When the link cannot be read the path stays empty, and install() then fails with a message
  // instead of guessing a target.
  s.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  return s;
}

// The second line decodes to 42 bytes: the two letters "Ed", 8 bytes of key id and 32 bytes of
// key, hence the offsets 2 and 10 below.
Result<MinisignKey> parse_minisign_public_key(std::string_view base64_file) {
  auto file = base64_decode(base64_file);
  if (!file) return fail(std::string(kBadKey));
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return fail(std::string(kBadKey));
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return fail(std::string(kBadKey));
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

// Needs four lines: a comment, the signature, the trusted comment and the global signature. The
// second line decodes to 74 bytes: 2 for the algorithm, 8 for the key id, 64 for the signature.
// Extra lines are ignored.
Status verify_minisign(const MinisignKey& key, std::string_view data, std::string_view signature_file) {
  auto lines = lines_of(signature_file);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return fail(std::string(kBadSignature));
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail(std::string(kBadSignature));
  std::string_view alg = std::string_view(*sig).substr(0, 2);
  // A signature made with another key is refused by its id before any cryptography runs.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return fail(std::string(kBadSignature));
  std::string_view signature = std::string_view(*sig).substr(10, 64);
  std::optional<std::string> prehashed;
  // "ED" signs the BLAKE2b-512 digest of the data, "Ed" the data itself; any other marker is
  // refused.
  if (alg == "ED") {
    prehashed = blake2b512(data);
    if (!prehashed) return fail(std::string(kBadSignature));
  } else if (alg != "Ed") {
    return fail(std::string(kBadSignature));
  }
  if (!ed25519_verify(key, prehashed ? std::string_view(*prehashed) : data, signature))
    return fail(std::string(kBadSignature));
  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix. That binds the comment to this signature, so neither can be swapped for another.
  std::string trusted = std::string(signature) + std::string(lines[2].substr(kTrusted.size()));
  if (!ed25519_verify(key, trusted, *global)) return fail(std::string(kBadSignature));
  return ok();
}

// Compares by number, not by text: "v1.10.0" against "1.9.3" gives 1, because 10 is more than 9.
// "1.2.3-beta" and "1.2.3" count as equal. Answers none when either side does not parse.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto parse = [](std::string_view v) -> std::optional<std::array<std::uint64_t, 3>> {
    if (v.starts_with('v')) v.remove_prefix(1);
    // Build metadata and pre-release tags are not compared.
    v = v.substr(0, v.find_first_of("-+"));
    std::array<std::uint64_t, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto dot = v.find('.');
      std::string_view part = v.substr(0, dot);
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
      // Refuses an empty part, a number too large for 64 bits and trailing characters such as the
      // "x" in "3x".
      if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
      if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
      v = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
    }
    return parts;
  };
  auto x = parse(a);
  auto y = parse(b);
  if (!x || !y) return std::nullopt;
  return *x < *y ? -1 : (*x > *y ? 1 : 0);
}

Result<std::optional<Release>> parse_release(std::string_view body, std::string_view current) {
  // Parsing without exceptions: malformed text comes back as a discarded value, tested on the next
  // line.
  auto doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail(std::string(kBadDescription));
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto version = text("version");
  auto url = text("url");
  auto signature = text("signature");
  if (!version || !url || !signature || url->empty() || signature->empty()) return fail(std::string(kBadDescription));
  auto newer = compare_versions(*version, current);
  if (!newer) return fail(std::string(kBadDescription));
  // An equal or older version is a success without a release, not an error; check() turns it into
  // null.
  if (*newer <= 0) return std::optional<Release>();
  Release r;
  // Stored without the leading "v", so the page and the log show the bare number.
  r.version = version->starts_with('v') ? version->substr(1) : *version;
  r.notes = text("notes").value_or("");
  r.pub_date = text("pub_date").value_or("");
  r.url = *url;
  r.signature = *signature;
  return std::optional<Release>(std::move(r));
}

// The verified download of the pending release.
class Updater::DownloadFile {
 public:
  // Takes over the descriptor and closes it when the last shared_ptr goes. Copying is deleted
  // because a second owner would close it twice.
  explicit DownloadFile(int fd) : fd_(fd) {}
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

Result<Json> Updater::check(std::chrono::milliseconds timeout) {
  // Without an endpoint or a key no update could be found or verified, so the answer is "none"
  // before any network use.
  if (settings_.endpoint.empty() || settings_.pubkey.empty()) return Json(nullptr);
  std::string url = settings_.endpoint;
  for (auto at = url.find(kVersionPlaceholder); at != std::string::npos; at = url.find(kVersionPlaceholder))
    url.replace(at, kVersionPlaceholder.size(), settings_.current_version);
  ORVEN_TRY(Fetch fetch, http_get(url, timeout, nullptr, kMaxDescription));
  // 204 is the server's way to say there is nothing newer; any other status but 200 is an error.
  if (fetch.status == 204) return Json(nullptr);
  if (fetch.status != 200) return fail(fmt::format("Server pembaruan menjawab status {}", fetch.status));
  ORVEN_TRY(std::optional<Release> release, parse_release(fetch.body, settings_.current_version));
  if (!release) return Json(nullptr);
  log::info(kUpdaterLog, "Pembaruan tersedia: versi {}", release->version);
  // Filled in before the release is moved into pending_ below. The rid of 0 is overwritten once
  // the lock is held; real ones start at 1.
  Json answer = {{"rid", 0},
                 {"version", release->version},
                 {"currentVersion", settings_.current_version},
                 {"body", release->notes},
                 {"date", release->pub_date}};
  std::lock_guard lock(mu_);
  std::uint64_t rid = next_rid_++;
  answer["rid"] = rid;
  // The newest release found replaces any earlier one with its download.
  pending_ = Pending{rid, std::move(*release), nullptr};
  return answer;
}

Status Updater::download(std::uint64_t rid, const OnEvent& on_event) {
  // A copy, so that the lock is not held during a download that may take minutes and check() can
  // run meanwhile.
  Release release;
  {
    std::lock_guard lock(mu_);
    if (!pending_ || pending_->rid != rid) return fail(std::string(kUnknownRelease));
    release = pending_->release;
  }
  // The key and the signature are decoded before the transfer, so a malformed one fails without
  // fetching anything.
  ORVEN_TRY(MinisignKey key, parse_minisign_public_key(settings_.pubkey));
  auto signature_file = base64_decode(release.signature);
  if (!signature_file) return fail(std::string(kBadSignature));
  ORVEN_TRY(int fd, open_unnamed_temp_file());
  // From here on each early return closes the descriptor, and with it the unnamed file disappears.
  auto file = std::make_shared<const DownloadFile>(fd);
  ORVEN_TRY(Fetch fetch, http_get(release.url, std::nullopt, &on_event, kMaxDownload, file->fd()));
  if (fetch.status != 200) return fail(fmt::format("Server pembaruan menjawab status {}", fetch.status));
  // Nothing is done with the bytes before the signature holds.
  auto verified = verify_minisign_file(key, file->fd(), *signature_file);
  if (!verified) {
    log::error(kUpdaterLog, "Rilis {} ditolak: tanda tangan tidak cocok", release.version);
    return verified.failure();
  }
  // Sent without the lock, so a listener that calls back into the updater does not block on mu_.
  if (on_event) on_event({{"event", "Finished"}});
  std::lock_guard lock(mu_);
  // A check() during the download may have put another release in place. This file belongs to the
  // old rid and is then dropped, not attached to the wrong release.
  if (!pending_ || pending_->rid != rid) return fail(std::string(kUnknownRelease));
  pending_->verified = std::move(file);
  return ok();
}

Status Updater::install(std::uint64_t rid) {
  std::shared_ptr<const DownloadFile> file;
  std::string version;
  {
    std::lock_guard lock(mu_);
    if (!pending_ || pending_->rid != rid || !pending_->verified) return fail(std::string(kUnknownRelease));
    // A reference of its own keeps the file open through the copy even if pending_ is replaced in
    // the meantime.
    file = pending_->verified;
    version = pending_->release.version;
  }
  Status installed = settings_.executable.empty() ? fail("Gagal memasang pembaruan: lokasi program tidak diketahui")
                                                  : replace_executable(settings_.executable, file->fd());
  {
    // Installed or not, the download is let go: a failed install starts over
    // with a new check instead of keeping the release's bytes around.
    std::lock_guard lock(mu_);
    // Only the release just handled is dropped; one that a check() found during the install keeps
    // its place.
    if (pending_ && pending_->rid == rid) pending_.reset();
  }
  if (!installed) {
    log::error(kUpdaterLog, "Pembaruan versi {} gagal dipasang: {}", version, installed.error());
    return installed;
  }
  log::info(kUpdaterLog, "Pembaruan versi {} terpasang", version);
  return ok();
}

Status Updater::download_and_install(std::uint64_t rid, const OnEvent& on_event) {
  ORVEN_CHECK(download(rid, on_event));
  return install(rid);
}

// The caller keeps `source` open and still owns it. Up to the commit only the partial file is
// written, so a failure before that leaves `target` as it was.
Status replace_executable(const std::filesystem::path& target, int source) {
  auto failed = [](std::error_code ec) { return fail(fmt::format("Gagal memasang pembaruan: {}", ec.message())); };
  platform::PartialFile file(target);
  if (file.error()) return failed(file.error());
  std::vector<char> buffer(64 * 1024);
  off_t offset = 0;
  for (;;) {
    // Reads at an offset of its own because the download left the file position at the end. 70000
    // bytes arrive as 65536 and 4464, if no read falls short, and then 0 ends the loop.
    ssize_t n = ::pread(source, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::error_code(errno, std::system_category()));
    if (n == 0) break;
    if (auto ec = file.write_all(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return failed(ec);
    offset += n;
  }
  // The mode is set before the commit, so the program is not in its final place without permission
  // to run.
  if (::fchmod(file.fd(), 0755) != 0) return failed(std::error_code(errno, std::system_category()));
  if (auto ec = file.commit(platform::PartialFile::Mode::Replace)) return failed(ec);
  return ok();
}

}  // namespace orven::host
