# Embeds the page build (ui/dist) into a generated source of the host layer.
# Without a page build, a one-file placeholder page keeps a native-only build working.
find_package(OpenSSL 3 REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

add_executable(orven_embed_assets ${CMAKE_CURRENT_LIST_DIR}/../tools/embed_assets.cpp)
target_link_libraries(orven_embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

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
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
