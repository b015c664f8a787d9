# Embeds the schema scripts of migrations/ into a generated source file, so the
# program never reads them from disk at run time.
function(orven_embed_migrations out_var dir)
  file(GLOB scripts CONFIGURE_DEPENDS ${dir}/*.sql)
  list(SORT scripts)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/migration_scripts.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DDIR=${dir} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_scripts.cmake
    DEPENDS ${scripts} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_scripts.cmake
    COMMENT "Embedding schema scripts"
    VERBATIM)
  # A generated file of data alone: compiled on its own, outside the batches.
  set_source_files_properties(${out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
