# What keeps rebuilds short: a compiler cache shared by every checkout on the
# machine, and precompiled headers for the heavy headers most units include.

# The cache lives in the user's cache folder, outside the checkout, so a clean
# clone elsewhere on the same machine finds what an earlier build compiled.
# Paths under the source and build folders are hashed relative to them, and the
# compile folder is left out of the hash, so the clone's location does not count.
# The hashes of unchanged headers (the precompiled ones are large) are kept
# between compiles. Big enough for the normal, sanitizer and benchmark builds
# at once.
find_program(ORVEN_CCACHE ccache)
if(ORVEN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(orven_launcher
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_INODECACHE=1
      CCACHE_MAXSIZE=12G
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${ORVEN_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${orven_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${orven_launcher})
  message(STATUS "Compiler cache: ${ORVEN_CCACHE}")
endif()

# The standard library, the JSON library, fmt with the log library and
# SQLite's header: every unit of the program's libraries pays for them.
set(ORVEN_PCH_PRODUCT
    <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional>
    <string> <string_view> <vector>
    <nlohmann/json.hpp> <fmt/format.h> <spdlog/spdlog.h> <sqlite3.h>)

# One set per kind of target: the program's libraries, the tests (with
# GoogleTest), the benchmarks (with Google Benchmark).
function(orven_precompile target kind)
  set(headers ${ORVEN_PCH_PRODUCT})
  if(kind STREQUAL "test")
    list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
  elseif(kind STREQUAL "bench")
    list(APPEND headers <benchmark/benchmark.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # GCC 12 reports false -Warray-bounds, -Wstringop-* and -Wrestrict inside std::string's copies once the
  # standard headers come from a precompiled header, where their system-header
  # status no longer hides what inlining finds (fixed in GCC 13). Only that
  # compiler leaves these diagnostics out.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
endfunction()

# The tests' own code is compiled without optimisation and with line tables
# only: a test unit then compiles in less than half the time, and the code
# under test, from the program's libraries, keeps the build's own flags.
function(orven_quick_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
endfunction()
