# The host layer's dependencies and build settings: the embedded page build,
# the updater's endpoint and key, and the optional native window.
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(WEBKIT IMPORTED_TARGET webkit2gtk-4.1)

option(ORVEN_WINDOW "Build the native window (needs WebKitGTK 4.1)" ON)
set(ORVEN_UPDATE_ENDPOINT "" CACHE STRING
    "Release description address; \"{{current_version}}\" is replaced by the running version. Empty: no updates")
set(ORVEN_UPDATE_PUBKEY "" CACHE STRING "Base64 of the minisign public-key file that signs releases")

add_executable(orven_embed_assets ${CMAKE_CURRENT_LIST_DIR}/../tools/embed_assets.cpp)
target_link_libraries(orven_embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

# Embeds the page build (ui/dist). Without one, a one-file placeholder page
# keeps a native-only build working.
function(orven_embed_web_assets out_var dist)
  if(NOT EXISTS ${dist}/index.html)
    set(dist ${CMAKE_CURRENT_BINARY_DIR}/placeholder-page)
    file(WRITE ${dist}/index.html
         "<!DOCTYPE html>\n<html lang=\"id\"><head><meta charset=\"UTF-8\"><title>ORVEN POS Offline</title></head>"
         "<body><p>Halaman aplikasi belum dibangun. Jalankan: make ui</p></body></html>\n")
    message(STATUS "No page build in ui/dist: embedding a placeholder page")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dist}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND orven_embed_assets ${dist} ${out}
    DEPENDS orven_embed_assets ${files}
    COMMENT "Embedding the page build"
    VERBATIM)
  # A generated file of data alone: compiled on its own, outside the batches.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()

function(orven_configure_host target)
  target_link_libraries(${target} PUBLIC PkgConfig::BROTLI OpenSSL::Crypto CURL::libcurl PkgConfig::MICROHTTPD)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/host/updater.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               ORVEN_UPDATE_ENDPOINT="${ORVEN_UPDATE_ENDPOINT}" ORVEN_UPDATE_PUBKEY="${ORVEN_UPDATE_PUBKEY}")
  # The window's units stay out of the batches: a batch holding one of them
  # and a unit the tests call would make every test program load the window
  # toolkit, about 190 libraries to map and relocate at each of its starts.
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/host/window.cpp ${CMAKE_SOURCE_DIR}/src/host/run_app.cpp
               ${CMAKE_SOURCE_DIR}/src/host/browser_windows.cpp PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  if(ORVEN_WINDOW AND WEBKIT_FOUND)
    target_link_libraries(${target} PUBLIC PkgConfig::WEBKIT)
    target_compile_definitions(${target} PUBLIC ORVEN_HAS_WINDOW=1)
    message(STATUS "Native window: WebKitGTK ${WEBKIT_VERSION}")
  else()
    message(STATUS "Native window: not built")
  endif()
endfunction()
