/*
 * Talks to CUPS over a connection that lives for one call, either to list queue names or to send a
 * buffer as a raw job with one document. A job is created, its document started, its bytes written
 * in chunks and the document finished, in that order. CUPS remembers just its latest error, so a
 * failure is turned into a reply before the next CUPS call. The implementation in use sits in a
 * shared pointer behind a mutex and is made on first demand.
 */
#include "platform/printers.h"

#include <cups/cups.h>

#include <algorithm>
#include <mutex>

namespace orven::platform {
namespace {

std::mutex g_printers_mutex;
std::shared_ptr<Printers> g_printers;

// The job's title, whatever is printed: receipts, invoices and labels alike.
constexpr const char* kJobTitle = "Struk";

// Reads the error CUPS keeps for the calling thread, so it has to run on the thread that failed
// and before another CUPS request.
RawPrintReply refused() { return RawPrintReply{false, 0, ippErrorString(cupsLastError()), cupsLastErrorString()}; }

RawPrintReply not_found() {
  return RawPrintReply{false, 0, ippErrorString(IPP_STATUS_ERROR_NOT_FOUND), "The printer or class does not exist."};
}

struct Connection {
  http_t* http = nullptr;
  Connection(double timeout_seconds, int connect_timeout_ms) {
    http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_timeout_ms, nullptr);
    // Without a callback a wait longer than this fails instead of waiting on.
    if (http) httpSetTimeout(http, timeout_seconds, nullptr, nullptr);
  }
  ~Connection() {
    if (http) httpClose(http);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

}  // namespace

std::vector<std::string> CupsPrinters::list() {
  std::vector<std::string> names;
  Connection c(timeout_seconds_, connect_timeout_ms_);
  if (!c.http) return names;
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(c.http, &dests);
  for (int i = 0; i < count; ++i) {
    // An entry with an instance is a saved set of options for a queue, not a queue of its own;
    // skipping it keeps a name from appearing twice.
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

RawPrintReply CupsPrinters::print_raw(const std::string& destination, std::string_view bytes) {
  if (destination.empty()) return not_found();
  Connection c(timeout_seconds_, connect_timeout_ms_);
  if (!c.http) return refused();
  int job = cupsCreateJob(c.http, destination.c_str(), kJobTitle, 0, nullptr);
  if (job == 0) {
    // The scheduler answers a job for a queue it lacks with an internal
    // error; a queue it does not know is told apart by looking it up.
    RawPrintReply reply = refused();
    // This lookup can overwrite the last CUPS error, which is why the reply above was built first.
    cups_dest_t* dest = cupsGetNamedDest(c.http, destination.c_str(), nullptr);
    if (dest == nullptr) return not_found();
    cupsFreeDests(1, dest);
    return reply;
  }
  auto abandon = [&] {
    // The reply is taken before the cancel, whose own outcome would replace the error that
    // matters.
    RawPrintReply reply = refused();
    cupsCancelJob2(c.http, destination.c_str(), job, 0);
    return reply;
  };
  if (cupsStartDocument(c.http, destination.c_str(), job, kJobTitle, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return abandon();
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    // The last piece is the remainder: 150,000 bytes go out as 65,536, 65,536 and 18,928. An empty
    // buffer skips the loop and still finishes its document.
    std::size_t n = std::min(kChunk, bytes.size() - at);
    if (cupsWriteRequestData(c.http, bytes.data() + at, n) != HTTP_STATUS_CONTINUE) return abandon();
  }
  if (cupsFinishDocument(c.http, destination.c_str()) != IPP_STATUS_OK) return refused();
  return RawPrintReply{true, bytes.size(), ippErrorString(IPP_STATUS_OK), ""};
}

Printers& printers() {
  // The lock covers both the test and the creation, so two first callers get the same object.
  std::lock_guard lock(g_printers_mutex);
  if (!g_printers) g_printers = std::make_shared<CupsPrinters>();
  return *g_printers;
}

void set_printers(std::shared_ptr<Printers> printers) {
  std::lock_guard lock(g_printers_mutex);
  g_printers = std::move(printers);
}

}  // namespace orven::platform
