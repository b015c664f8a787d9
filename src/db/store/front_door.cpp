#include "db/store/front_door.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

#include "db/store/database.h"
#include "db/store/own_files.h"
#include "platform/os_error.h"
#include "platform/random_uuid.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using platform::Fd;

constexpr std::size_t kDoorBlock = 1 << 16;
// What is compared of each file before and after a copy, with its size and
// change time: SQLite's file header, a WAL's header with its salts and
// checksum, a journal's header.
constexpr std::size_t kHeadBytes = 100;
// Copies of a database taken before it is refused as being written.
constexpr int kStillTries = 4;
constexpr auto kStillPause = std::chrono::milliseconds(100);

DoorSeam g_door_seam = nullptr;

DoorFailure refused(DoorRefusal refusal, int error = 0) { return {refusal, error}; }

DoorFailure too_large(std::uint64_t size, std::uint64_t bound) { return {DoorRefusal::TooLarge, 0, size, bound}; }

DoorFailure os_refusal(int error) {
  if (error == ENOENT || error == ENOTDIR) return refused(DoorRefusal::Missing, error);
  if (error == ELOOP) return refused(DoorRefusal::NotRegular, error);
  return refused(DoorRefusal::Unreadable, error);
}

std::optional<DoorFailure> own_refusal(const OwnFiles& own, const struct stat& st, bool backups_read) {
  switch (own.which(st)) {
    case OwnFiles::Kind::Database:
      return refused(DoorRefusal::OwnDatabase);
    case OwnFiles::Kind::Backup:
      if (backups_read) break;
      return refused(DoorRefusal::OwnFile);
    case OwnFiles::Kind::Other:
      return refused(DoorRefusal::OwnFile);
    case OwnFiles::Kind::None:
      break;
  }
  // Own files not all known: no file is read, whatever it may be.
  if (std::error_code walk = own.walk_failure()) return refused(DoorRefusal::Unreadable, walk.value());
  return std::nullopt;
}

// The first look at a name: a descriptor that cannot read (closing it drops
// no lock), and what it names.
struct Look {
  Fd fd{-1};
  struct stat st {};
  std::optional<DoorFailure> failure;
};

// How a link under the name is answered: as the program's own file when it
// names one (the name the caller picked), or as a link whatever it names (a
// file beside the picked one, which SQLite would have opened).
enum class LinkAnswer { ByTarget, AsLink };

Look look_at(const OwnFiles& own, const RoadInfo& road, int folder, const fs::path& name,
             LinkAnswer links = LinkAnswer::ByTarget) {
  const std::uint64_t bound = road.bound;
  const bool backups_read = reads_backups(road);
  Look look{Fd(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)), {}, std::nullopt};
  if (look.fd.get() < 0) {
    look.failure = os_refusal(errno);
    return look;
  }
  if (::fstat(look.fd.get(), &look.st) != 0) {
    look.failure = os_refusal(errno);
    return look;
  }
  if (S_ISLNK(look.st.st_mode)) {
    // Never followed; but a link to the program's own file is answered as
    // that file, by what it names (looked at, not opened).
    struct stat target {};
    if (links == LinkAnswer::ByTarget && ::fstatat(folder, name.c_str(), &target, 0) == 0) {
      look.failure = own_refusal(own, target, backups_read);
    }
    if (!look.failure) look.failure = refused(DoorRefusal::NotRegular, ELOOP);
    return look;
  }
  look.failure = own_refusal(own, look.st, backups_read);
  if (look.failure) return look;
  if (!S_ISREG(look.st.st_mode)) {
    look.failure = refused(DoorRefusal::NotRegular, EINVAL);
  } else if (static_cast<std::uint64_t>(look.st.st_size) > bound) {
    look.failure = too_large(static_cast<std::uint64_t>(look.st.st_size), bound);
  }
  return look;
}

// Opens for reading the very file the look found, through its descriptor and
// never by its name again: whatever was put under the name since is not
// what is opened.
DoorAnswer open_looked(Look& look, std::uint64_t bound) {
  DoorAnswer answer;
  std::string through = fmt::format("/proc/self/fd/{}", look.fd.get());
  Fd fd(::open(through.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    answer.failure = os_refusal(errno);
    return answer;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    answer.failure = os_refusal(errno);
    return answer;
  }
  if (st.st_dev != look.st.st_dev || st.st_ino != look.st.st_ino || !S_ISREG(st.st_mode)) {
    answer.failure = refused(DoorRefusal::NotRegular, EINVAL);
    return answer;
  }
  if (static_cast<std::uint64_t>(st.st_size) > bound) {
    answer.failure = too_large(static_cast<std::uint64_t>(st.st_size), bound);
    return answer;
  }
  answer.file.emplace(std::move(fd), st, bound);
  return answer;
}

double in_mb(std::uint64_t bytes) { return static_cast<double>(bytes) / 1'048'576.0; }

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// ---- The private copy of a database ------------------------------------------

// The first bytes of a file, as many as it has up to `count`.
std::string read_head(int fd, std::size_t count) {
  std::string head(count, '\0');
  ssize_t n = 0;
  do {
    n = ::pread(fd, head.data(), count, 0);
  } while (n < 0 && errno == EINTR);
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return head;
}

std::uint32_t big_endian_word(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

std::uint32_t little_endian_word(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return (b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0);
}

// Whether `wal` begins as SQLite's WAL for the database whose header is
// `database`: the magic, the version, a page size SQLite allows and equal to
// the file's, and the header's own checksum. SQLite passes over a WAL that
// fails any of these, so its copy would only cost time and disk.
bool is_wal_header_of(std::string_view wal, std::string_view database) {
  constexpr std::uint32_t kWalMagic = 0x377f0682;
  constexpr std::uint32_t kWalVersion = 3007000;
  constexpr std::size_t kWalHeader = 32;
  if (wal.size() < kWalHeader) return false;
  const std::uint32_t magic = big_endian_word(wal, 0);
  if ((magic & 0xFFFFFFFEu) != kWalMagic || big_endian_word(wal, 4) != kWalVersion) return false;
  const std::uint32_t page_size = big_endian_word(wal, 8);
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return false;
  // The checksum's words are read in the byte order the magic names.
  const bool big_endian = (magic & 1u) != 0;
  std::uint32_t s1 = 0;
  std::uint32_t s2 = 0;
  for (std::size_t at = 0; at < 24; at += 8) {
    s1 += (big_endian ? big_endian_word(wal, at) : little_endian_word(wal, at)) + s2;
    s2 += (big_endian ? big_endian_word(wal, at + 4) : little_endian_word(wal, at + 4)) + s1;
  }
  if (s1 != big_endian_word(wal, 24) || s2 != big_endian_word(wal, 28)) return false;
  if (database.size() >= 18) {
    std::uint32_t file_page = (static_cast<std::uint32_t>(static_cast<unsigned char>(database[16])) << 8) |
                              static_cast<unsigned char>(database[17]);
    if (file_page == 1) file_page = 65536;
    if (file_page != page_size) return false;
  }
  return true;
}

bool all_zero(const char* bytes, std::size_t n) {
  return n == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0);
}

// Zero, or the error that stopped the write.
int write_all_at(int fd, const char* bytes, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, bytes, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    bytes += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return 0;
}

struct Copied {
  std::uint64_t size = 0;
  std::optional<DoorFailure> failure;  // a write that failed is Unreadable too, with its error
};

// Copies the whole of `from` into the new file `to`, its holes and blocks of
// zeros not written (a sparse file stays sparse and costs no disk), refused
// once it holds more than `bound`.
Copied copy_sparse(int from, const fs::path& to, std::uint64_t bound) {
  Copied copied;
  Fd out(-1);
  if (std::error_code ec = open_new_for_writing(to, out)) {
    copied.failure = refused(DoorRefusal::Unreadable, ec.value());
    return copied;
  }
  std::vector<char> block(kDoorBlock);
  off_t at = 0;
  for (bool more = true; more;) {
    off_t data = ::lseek(from, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // a hole to the end
      data = at;                  // a file system that cannot tell: every byte is read
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0) hole = std::numeric_limits<off_t>::max();
    at = data;
    while (at < hole) {
      const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(block.size()), hole - at));
      ssize_t n = ::pread(from, block.data(), want, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        copied.failure = refused(DoorRefusal::Unreadable, errno);
        return copied;
      }
      if (n == 0) {
        more = false;  // the end, before the hole the file system named
        break;
      }
      if (static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(n) > bound) {
        copied.failure = too_large(static_cast<std::uint64_t>(at + n), bound);
        return copied;
      }
      if (!all_zero(block.data(), static_cast<std::size_t>(n))) {
        if (int error = write_all_at(out.get(), block.data(), static_cast<std::size_t>(n), at); error != 0) {
          copied.failure = refused(DoorRefusal::Unreadable, error);
          return copied;
        }
      }
      at += n;
    }
  }
  // A file that ends in a hole or in zeros: its length as the descriptor has it.
  struct stat st {};
  if (::fstat(from, &st) != 0) {
    copied.failure = refused(DoorRefusal::Unreadable, errno);
    return copied;
  }
  const std::uint64_t size = std::max<std::uint64_t>(static_cast<std::uint64_t>(at), st.st_size);
  if (size > bound) {
    copied.failure = too_large(size, bound);
    return copied;
  }
  if (::ftruncate(out.get(), static_cast<off_t>(size)) != 0) {
    copied.failure = refused(DoorRefusal::Unreadable, errno);
    return copied;
  }
  copied.size = size;
  return copied;
}

// One file of a database copy: the picked file, its -wal or its -journal,
// and whether it is copied (a -wal SQLite would pass over is not, but it is
// watched all the same).
struct Piece {
  std::string_view suffix;
  OutsideFile file;
  bool copied = true;
};

// What says a file held still: its size, its change time and its header.
struct Seen {
  std::uint64_t size = 0;
  struct timespec ctime {};
  std::string head;
  bool failed = false;

  bool operator==(const Seen& other) const {
    return !failed && !other.failed && size == other.size && ctime.tv_sec == other.ctime.tv_sec &&
           ctime.tv_nsec == other.ctime.tv_nsec && head == other.head;
  }
};

Seen see(int fd) {
  Seen seen;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    seen.failed = true;
    return seen;
  }
  seen.size = static_cast<std::uint64_t>(st.st_size);
  seen.ctime = st.st_ctim;
  seen.head = read_head(fd, kHeadBytes);
  return seen;
}

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The time a change made now would be stamped with, at the latest.
struct timespec coarse_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// How long until the file times tick on.
std::chrono::nanoseconds time_stamp_tick() {
  struct timespec tick {};
  if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return std::chrono::milliseconds(10);
  return std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec) + std::chrono::milliseconds(1);
}

constexpr std::string_view kDatabaseSides[] = {"-wal", "-journal"};

// Whether each name still names the file that was opened, and a side file
// that was not there is still not there: a journal deleted at a commit, or
// one a writer began since, belongs to another state of the file.
bool names_unchanged(const fs::path& source, const std::vector<Piece>& pieces) {
  for (std::string_view suffix : {std::string_view(""), kDatabaseSides[0], kDatabaseSides[1]}) {
    struct stat named {};
    bool there = ::lstat(with_suffix(source, suffix).c_str(), &named) == 0;
    auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.suffix == suffix; });
    if (piece == pieces.end()) {
      if (there || errno != ENOENT) return false;
      continue;
    }
    if (!there || named.st_dev != piece->file.stat().st_dev || named.st_ino != piece->file.stat().st_ino) return false;
  }
  return true;
}

// One pass through the door for the file and the files beside it: every one
// looked at, and the program's own refused, before any is opened for reading.
Result<std::vector<Piece>> open_pieces(const OwnFiles& own, const RoadInfo& road, const fs::path& source,
                                       const DoorTexts& texts) {
  const std::uint64_t bound = road.bound;
  auto refuse = [&](const DoorFailure& failure, const fs::path& path) {
    return fail(door_message(failure, texts, path));
  };
  Look main = look_at(own, road, AT_FDCWD, source);
  if (main.failure) return refuse(*main.failure, source);
  std::vector<std::pair<std::string_view, Look>> sides;
  for (std::string_view suffix : kDatabaseSides) {
    fs::path side = with_suffix(source, suffix);
    Look look = look_at(own, road, AT_FDCWD, side, LinkAnswer::AsLink);
    if (look.failure) {
      switch (look.failure->refusal) {
        case DoorRefusal::Missing:
          continue;  // the file stands without it
        case DoorRefusal::NotRegular:
          // A link or anything but a file there is refused as SQLite would
          // refuse it, not read past.
          return refuse(refused(DoorRefusal::Unreadable, look.failure->error), side);
        default:
          return refuse(*look.failure, side);
      }
    }
    sides.emplace_back(suffix, std::move(look));
  }
  if (g_door_seam) g_door_seam(source);

  std::vector<Piece> pieces;
  DoorAnswer opened = open_looked(main, bound);
  if (!opened.file) return refuse(opened.failure, source);
  pieces.push_back({"", std::move(*opened.file)});
  const std::string database_head = read_head(pieces.front().file.fd(), kHeadBytes);
  for (auto& [suffix, look] : sides) {
    DoorAnswer side = open_looked(look, bound);
    if (!side.file) return refuse(side.failure, with_suffix(source, suffix));
    bool copied =
        suffix != kDatabaseSides[0] || is_wal_header_of(read_head(side.file->fd(), kHeadBytes), database_head);
    pieces.push_back({suffix, std::move(*side.file), copied});
  }
  return pieces;
}

enum class Taken { Whole, Moved };

// Copies the pieces beside `target` and tells whether the copy is whole:
// each file the same size, change time and header after its copy as before
// it, and each name naming the same file. A change is stamped with the
// clock's tick, so a file changed within the current tick cannot be proven
// still yet and counts as moved.
Result<Taken> copy_pieces(const std::vector<Piece>& pieces, const struct timespec& start, const fs::path& source,
                          const fs::path& target, std::uint64_t bound, const DoorTexts& texts) {
  std::vector<Seen> seen_before;
  for (const Piece& piece : pieces) {
    seen_before.push_back(see(piece.file.fd()));
    if (!before(seen_before.back().ctime, start)) return Taken::Moved;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].copied) continue;
    Copied copied = copy_sparse(pieces[i].file.fd(), with_suffix(target, pieces[i].suffix), bound);
    if (copied.failure) return fail(door_message(*copied.failure, texts, with_suffix(source, pieces[i].suffix)));
    if (copied.size != seen_before[i].size) return Taken::Moved;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!(see(pieces[i].file.fd()) == seen_before[i])) return Taken::Moved;
  }
  return names_unchanged(source, pieces) ? Taken::Whole : Taken::Moved;
}

// Lets SQLite roll back in the private copy what the copied -journal holds
// of a transaction that never committed, as it would have done in the file
// itself. A copy it cannot roll back keeps its journal, and every later
// open of the copy refuses it.
void roll_back_unfinished(const platform::OwnPath& copy) {
  sqlite3* raw = nullptr;
  if (Db::open_handle(copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr, &raw) == SQLITE_OK) {
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_exec(raw, "PRAGMA trusted_schema = OFF; PRAGMA schema_version;", nullptr, nullptr, nullptr);
  }
  sqlite3_close_v2(raw);
}

}  // namespace

std::error_code open_new_for_writing(const fs::path& path, Fd& out) {
  out = Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (out.get() < 0) return {errno, std::system_category()};
  // Written as a file is, blocking.
  int flags = ::fcntl(out.get(), F_GETFL);
  if (flags < 0 || ::fcntl(out.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {errno, std::system_category()};
  return {};
}

Fd look_at_folder(int folder, const fs::path& name, bool follow_link) {
  return Fd(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW)));
}

bool reads_backups(const RoadInfo& road) {
  return road.takes == RoadTakes::Database || road.takes == RoadTakes::Package || road.takes == RoadTakes::OwnBackup;
}

std::string door_message(const DoorFailure& failure, const DoorTexts& texts, const fs::path& path) {
  const std::string why = failure.error != 0 ? platform::os_error_text(failure.error) : std::string();
  switch (failure.refusal) {
    case DoorRefusal::OwnDatabase:
      return kRestoreOfLiveDatabase;
    case DoorRefusal::OwnFile:
      return kOwnFileRefused;
    case DoorRefusal::Missing:
      return fmt::format(fmt::runtime(texts.missing), why, path_text(path));
    case DoorRefusal::NotRegular:
      return fmt::format(fmt::runtime(texts.not_regular), why, path_text(path));
    case DoorRefusal::TooLarge:
      // The bound is shown in whole MB, the file's size with one decimal.
      return fmt::format(fmt::runtime(texts.too_large), failure.bound >> 20, in_mb(failure.size));
    case DoorRefusal::Unreadable:
      return fmt::format(fmt::runtime(texts.unreadable), why, path_text(path));
    case DoorRefusal::Moving:
      return kFileBeingWritten;
  }
  return kFileBeingWritten;
}

OutsideFile::Whole OutsideFile::read_whole() {
  Whole whole;
  whole.bytes.reserve(static_cast<std::size_t>(std::min(size(), bound_)));
  std::vector<char> block(kDoorBlock);
  for (;;) {
    ssize_t n = ::read(fd_.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      whole.failure = refused(DoorRefusal::Unreadable, errno);
      break;
    }
    if (n == 0) break;
    const std::uint64_t read = whole.bytes.size() + static_cast<std::uint64_t>(n);
    if (read > bound_) {
      struct stat now {};
      std::uint64_t grown = ::fstat(fd_.get(), &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
      whole.failure = too_large(std::max(read, grown), bound_);
      break;
    }
    whole.bytes.append(block.data(), static_cast<std::size_t>(n));
  }
  if (whole.failure) whole.bytes.clear();
  return whole;
}

Result<std::string> OutsideFile::read_all(const DoorTexts& texts, const fs::path& path) {
  Whole whole = read_whole();
  if (whole.failure) return fail(door_message(*whole.failure, texts, path));
  return std::move(whole.bytes);
}

DoorAnswer pass_door(Road road, const OwnFiles& own, int folder, const fs::path& name) {
  const std::uint64_t bound = road_info(road).bound;
  Look look = look_at(own, road_info(road), folder, name);
  DoorAnswer answer;
  if (look.failure) {
    answer.failure = *look.failure;
    return answer;
  }
  if (g_door_seam) g_door_seam(name);
  return open_looked(look, bound);
}

Result<OutsideFile> open_outside_file(Road road, const OwnFiles& own, const fs::path& path, const DoorTexts& texts) {
  DoorAnswer answer = pass_door(road, own, AT_FDCWD, path);
  if (!answer.file) return fail(door_message(answer.failure, texts, path));
  return std::move(*answer.file);
}

Result<std::string> read_outside_file(Road road, const OwnFiles& own, const fs::path& path, const DoorTexts& texts) {
  ORVEN_TRY(OutsideFile file, open_outside_file(road, own, path, texts));
  return file.read_all(texts, path);
}

ForeignCopy::~ForeignCopy() {
  if (!owns_folder_ || folder_.path().empty()) return;
  std::error_code ec;
  fs::remove_all(folder_.path(), ec);
}

Result<ForeignCopy> copy_outside_database(Road road, const OwnFiles& own, const fs::path& source,
                                          const platform::OwnPath& tmp_dir, const DoorTexts& texts) {
  const std::uint64_t bound = road_info(road).bound;
  std::optional<ForeignCopy> copy;
  bool journal = false;
  // Each try is a whole pass through the door: a writer may have begun,
  // ended or replaced any of the files since the last.
  for (int attempt = 1;; ++attempt) {
    const struct timespec start = coarse_now();
    ORVEN_TRY(std::vector<Piece> pieces, open_pieces(own, road_info(road), source, texts));
    if (!copy) {
      // The start-up clears what a killed run left under the program's prefix.
      platform::OwnPath folder = tmp_dir / fmt::format("{}sumber-{}", kOwnFilePrefix, platform::random_uuid_text());
      if (::mkdir(folder.path().c_str(), 0700) != 0) {
        return fail(door_message(refused(DoorRefusal::Unreadable, errno), texts, folder));
      }
      copy.emplace(ForeignCopy(folder, folder / "sumber.db"));
    }
    for (std::string_view suffix : {std::string_view(""), kDatabaseSides[0], kDatabaseSides[1]}) {
      std::error_code ignored;
      fs::remove(with_suffix(copy->path(), suffix), ignored);
    }
    ORVEN_TRY(Taken taken, copy_pieces(pieces, start, source, copy->path(), bound, texts));
    if (taken == Taken::Whole) {
      journal = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.suffix == "-journal"; });
      break;
    }
    if (attempt == kStillTries) return fail(kFileBeingWritten);
    // A file changed within the current tick is looked at again at the next;
    // one that changed while it was copied after a pause.
    std::this_thread::sleep_for(std::max<std::chrono::nanoseconds>(time_stamp_tick(), kStillPause * (attempt - 1)));
  }
  if (journal) roll_back_unfinished(copy->path());
  return std::move(*copy);
}

void set_door_seam(DoorSeam seam) { g_door_seam = seam; }

}  // namespace orven::db
