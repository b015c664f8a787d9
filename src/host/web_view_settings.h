#pragma once
// The settings of every page view the program opens. The window tests'
// evaluator applies the same, so what it measures is what the window does.
#include <webkit2/webkit2.h>

namespace orven::host {

inline void apply_web_view_settings(WebKitWebView* view, bool developer_tools) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
}

}  // namespace orven::host
