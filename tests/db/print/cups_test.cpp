/*
 * Prints through a real CUPS scheduler that is started for the test and stopped after it.
 * PrivateCups lays out a folder with a backend script and configuration, starts cupsd on a socket
 * there, points the CUPS client library at that socket and adds one queue. The app's commands then
 * list and print through that scheduler, and the backend's output file is compared with the bytes
 * sent. PrivateCups must be built before the commands run, and its why_not() read first: a reason
 * there skips the test.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "test_support/app_fixture.h"
#include "test_support/eventually.h"
#include "test_support/temp_dir.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that cupsd inherits
// the test's environment.
extern char** environ;

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A CUPS scheduler of the test's own, on a socket in a temporary folder, with
// one raw queue that writes every job to a file.
class PrivateCups {
 public:
  // Each step that fails leaves its reason in why_not_ and returns early, so the destructor has to
  // cope with an object that has no child process.
  PrivateCups() {
    fs::path root = dir_.path();
    socket_ = root / "cups.sock";
    output_ = root / "out" / "struk.bin";
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "out", "ppd", "bin/backend", "bin/daemon"})
      fs::create_directories(root / sub);
    // The queue's device is a backend of the test's own that copies each job
    // to a file whole (the scheduler's own file device needs filters that a
    // bare scheduler lacks).
    fs::create_symlink("/usr/lib/cups/daemon/cups-exec", root / "bin/daemon/cups-exec");
    // Called without arguments, a backend lists its devices. For a job, the path is what follows
    // testfile: in the device URI, and the data comes from the file in the sixth argument or else
    // from standard input.
    test::write_file(root / "bin/backend/testfile",
                     "#!/bin/sh\n"
                     "if [ $# -eq 0 ]; then echo 'direct testfile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                     "path=\"${DEVICE_URI#testfile:}\"\n"
                     "if [ -n \"$6\" ]; then cat \"$6\" > \"$path.part\"; else cat > \"$path.part\"; fi\n"
                     "mv \"$path.part\" \"$path\"\n");
    // Open to group and others for reading and running: CUPS runs a backend that is closed to them
    // as root instead of as its unprivileged user.
    fs::permissions(root / "bin/backend/testfile", fs::perms::owner_all | fs::perms::group_read |
                                                       fs::perms::group_exec | fs::perms::others_read |
                                                       fs::perms::others_exec);
    // The jobs run as an unprivileged user; the output folder is theirs too.
    fs::permissions(root / "out", fs::perms::all);
    fs::permissions(root / "spool", fs::perms::all);
    // Others may pass through the root but not list it, which is enough for the job's user to
    // reach the backend and the output folder by path.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Listens on the socket alone, so no network port can clash with a scheduler already running.
    // With no authentication asked, the test can add its queue without a password.
    test::write_file(root / "cupsd.conf", "Listen " + socket_.string() +
                                              "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\n"
                                              "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                              "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    // Moves the scheduler's programs, spool, state and logs under the temporary folder. As
    // ServerBin points there too, cups-exec had to be linked in above.
    test::write_file(root / "cups-files.conf",
                     "ServerBin " + (root / "bin").string() + "\nServerRoot " + root.string() + "\nRequestRoot " +
                         (root / "spool").string() + "\nTempDir " + (root / "spool/tmp").string() + "\nCacheDir " +
                         (root / "cache").string() + "\nStateDir " + (root / "state").string() + "\nErrorLog " +
                         (root / "error_log").string() + "\nAccessLog " + (root / "access_log").string() +
                         "\nPageLog " + (root / "page_log").string() + "\n");
    std::string conf = (root / "cupsd.conf").string();
    std::string files = (root / "cups-files.conf").string();
    const char* program = "/usr/sbin/cupsd";
    if (::access(program, X_OK) != 0 || !fs::exists("/usr/lib/cups/daemon/cups-exec")) {
      why_not_ = "cupsd is not installed";
      return;
    }
    // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and can later be
    // signalled and waited for. The strings behind conf and files must outlive the spawn call.
    char* argv[] = {const_cast<char*>(program),
                    const_cast<char*>("-f"),
                    const_cast<char*>("-c"),
                    conf.data(),
                    const_cast<char*>("-s"),
                    files.data(),
                    nullptr};
    if (::posix_spawn(&pid_, program, nullptr, nullptr, argv, environ) != 0) {
      why_not_ = "cupsd could not be started";
      // The value is unspecified after a failed spawn, and the destructor must not signal it.
      pid_ = -1;
      return;
    }
    // The socket shows that the scheduler is up. After a time-out pid_ is still set, so the
    // destructor stops the child all the same.
    if (!test::eventually([&] { return fs::exists(socket_); }, 60s, 100ms)) {
      why_not_ = "cupsd did not open its socket: " + test::read_file(root / "error_log");
      return;
    }
    // Must come before the queue is added, which reads the library's current user and port. CUPS
    // keeps the server per thread, so this holds for calls made on this one.
    cupsSetServer(socket_.c_str());
    add_raw_queue();
  }
  ~PrivateCups() {
    cupsSetServer(nullptr);
    // The check matters: kill with −1 would signal every process the user is allowed to signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  const std::string& why_not() const { return why_not_; }
  // The jobs the scheduler was given, done or not.
  int jobs() const {
    cups_job_t* list = nullptr;
    int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, nullptr, 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, list);
    return n;
  }
  const fs::path& output() const { return output_; }

 private:
  void add_raw_queue() {
    http_t* http =
        httpConnect2(socket_.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) {
      why_not_ = "cupsd refused the connection";
      return;
    }
    // The request names no driver or PPD, which is what leaves the queue raw.
    ipp_t* req = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/Kasir-Raw");
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    std::string device = "testfile:" + output_.string();
    ippAddString(req, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device.c_str());
    // A new queue would otherwise start out stopped and rejecting jobs, so both this and the idle
    // state are set.
    ippAddBoolean(req, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(req, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // cupsDoRequest frees the request itself, so only the response is left to delete.
    ippDelete(cupsDoRequest(http, req, "/admin/"));
    // The successful statuses end at this value, so anything above it is a failure.
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) why_not_ = std::string("no raw queue: ") + cupsLastErrorString();
    httpClose(http);
  }

  // Declared first and so destroyed last, after the destructor's body has waited for cupsd to end.
  test::TempDir dir_;
  fs::path socket_;
  fs::path output_;
  pid_t pid_ = -1;
  std::string why_not_;
};

TEST(CupsPrinting, ARawQueueReceivesTheBytesAsSent) {
  PrivateCups cups;
  if (!cups.why_not().empty()) GTEST_SKIP() << cups.why_not();
  test::AppFixture fixture;

  auto listed = fixture.run("get_system_printers", Json::object());
  ASSERT_TRUE(listed) << listed.error();
  // Exactly one name: the machine's own printers must not appear, which also shows that the app
  // talks to the private scheduler.
  EXPECT_EQ(*listed, Json({"Kasir-Raw"}));

  Json data = Json::array();
  std::string expected;
  // 300 bytes run through 0 to 255 and then 0 to 43 again, so each byte value is sent, zero and
  // line feed included.
  for (int i = 0; i < 300; ++i) {
    data.push_back(i % 256);
    expected += static_cast<char>(i % 256);
  }
  auto r = fixture.run("print_raw_bytes", {{"printerName", "Kasir-Raw"}, {"data", data}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Berhasil cetak 300 byte ke 'Kasir-Raw'");
  // The device writes the job under another name and renames it when whole.
  ASSERT_TRUE(test::eventually([&] { return fs::exists(cups.output()); }, 60s, 100ms));
  EXPECT_TRUE(test::read_file(cups.output()) == expected);

  auto unknown = fixture.run("print_raw_bytes", {{"printerName", "Tidak-Ada"}, {"data", {1, 2, 3}}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "Gagal cetak ke 'Tidak-Ada'.\nOutput: client-error-not-found\nError: The printer or class does not exist.");
  // No name never reaches the scheduler's default queue.
  auto unnamed = fixture.run("print_raw_bytes", {{"printerName", ""}, {"data", {1, 2, 3}}});
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(),
            "Gagal cetak ke ''.\nOutput: client-error-not-found\nError: The printer or class does not exist.");
  // A job is made before the print is answered: the scheduler holds the one above alone.
  EXPECT_EQ(cups.jobs(), 1);
  // The two refused prints must also have left the first job's output as it was.
  EXPECT_TRUE(test::read_file(cups.output()) == expected);
}

}  // namespace
}  // namespace orven::db
