#pragma once
// The settings of every page view the program opens. The window tests'
// evaluator applies the same, so what it measures is what the window does.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace orven::host {

// The script that tells each page of the view, before the page's own scripts,
// whether the view composites its layers: without compositing (no working
// graphics driver, or turned off) WebKit draws no backdrop blur, and the page
// must not lay translucent surfaces over its own text.
inline std::string view_facts_script(bool compositing) {
  return std::string("Object.defineProperty(window, '__ORVEN_VIEW__', { value: Object.freeze({ compositing: ") +
         (compositing ? "true" : "false") + " }) })";
}

// A desktop that asks for a caret that does not blink gets from WebKit a
// caret drawn anew at every frame of the display while a field has the focus
// (its blink timer is restarted without delay), so the counter's scan field
// kept the view and the program busy at rest. The toolkit is told instead of
// a caret that blinks once in its longest period (some twelve days): it
// looks just as still, and is drawn once.
inline void keep_still_caret_idle() {
  GtkSettings* toolkit = gtk_settings_get_default();
  if (toolkit == nullptr) return;
  gboolean blinks = TRUE;
  g_object_get(toolkit, "gtk-cursor-blink", &blinks, nullptr);
  if (!blinks) g_object_set(toolkit, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT, nullptr);
}

// A view that composites its layers redraws, by default, the whole view for
// any change on it, however small: on a machine that composites in software
// the counter's clock alone, one text a second, kept a tenth of a processor
// busy. Told to composite only what changed, it spends a fifth of that,
// and draws the same pictures. The engine names the switch; an engine
// without it composites as before.
inline void composite_only_what_changed(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "UseDamagingInformationForCompositing")
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

inline void apply_web_view_settings(WebKitWebView* view, bool developer_tools) {
  keep_still_caret_idle();
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  composite_only_what_changed(settings);
  // The policy read back is the one in force: where the system cannot
  // composite, WebKit answers "never" whatever was asked.
  const bool compositing =
      webkit_settings_get_hardware_acceleration_policy(settings) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  const std::string facts = view_facts_script(compositing);
  WebKitUserScript* script = webkit_user_script_new(facts.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace orven::host
