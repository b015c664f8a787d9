/*
 * Answers window questions from the event hub's streams: a label exists while an unclosed stream
 * carries it, and closing only queues a request, so success does not mean the page has gone.
 */
#include "host/browser_windows.h"

namespace orven::host {
namespace {

Failure no_window() { return fail("Jendela tidak tersedia di browser"); }

}  // namespace

bool BrowserWindows::exists(std::string_view label) { return events_.has_pages(std::string(label)); }

Status BrowserWindows::close(std::string_view label) {
  events_.close_pages(std::string(label));
  return ok();
}

Result<std::vector<Monitor>> BrowserWindows::monitors() { return no_window(); }

Status BrowserWindows::build(const WindowRequest& /*wanted*/) { return no_window(); }

Status BrowserWindows::show(std::string_view /*label*/) { return no_window(); }

}  // namespace orven::host
