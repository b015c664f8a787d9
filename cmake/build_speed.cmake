# What keeps builds short: a compiler cache shared by every checkout on the
# machine, and the tests' own code compiled for speed of building.
#
# No precompiled headers: with GCC and debug information the one for the JSON
# and log libraries is 140 MB, which every unit loads; measured at 8 jobs it
# made the database library build 57 % longer (216 s against 138 s) and the
# test units 63 % longer.

# The cache lives in the user's cache folder, outside the checkout, so a clean
# clone elsewhere on the same machine finds what an earlier build compiled.
# Paths under the source and build folders are hashed relative to them, and the
# compile folder is left out of the hash, so the clone's location does not count.
# The hashes of unchanged headers are kept between compiles. Big enough for
# the normal, sanitizer and benchmark builds at once.
find_program(ORVEN_CCACHE ccache)
if(ORVEN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(orven_launcher
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      CCACHE_INODECACHE=1
      CCACHE_MAXSIZE=12G
      ${ORVEN_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${orven_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${orven_launcher})
  message(STATUS "Compiler cache: ${ORVEN_CCACHE}")
endif()

# The test macros write each file's path into the code (__FILE__), and the
# batched units name their files by absolute path: without this a clone in
# another folder missed the cache for every test unit. Paths under the
# checkout are written relative to it.
add_compile_options(-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)

# LLVM's linker when the machine has it: the test program, 130 MB with its
# debug information, links in a quarter of GNU ld's processor time (5 against
# 18 seconds), and a fresh clone on a warm compiler cache is mostly links.
find_program(ORVEN_LLD ld.lld)
if(ORVEN_LLD)
  add_link_options(-fuse-ld=lld)
  message(STATUS "Linker: ${ORVEN_LLD}")
endif()

# The tests' own code is compiled without optimisation and with line tables
# only: a test unit then compiles in less than half the time, and the code
# under test, from the program's libraries, keeps the build's own flags.
#
# In the sanitizer build the tests' own code keeps the address sanitizer but
# leaves out the undefined-behaviour one, which the program's libraries keep.
# Unoptimised, every check site of a test unit carries its own static record:
# 130 MB of relocated data in the test program, which every one of its
# hundreds of processes had to relocate at start and scan for leaks at exit
# (a one-test run took over a second, most of the sanitizer tests' time).
#
# The test program starts once per suite, hundreds of times a run: linked at a
# fixed address it has no relocations of its own to apply at each start, and
# it loads only the libraries it calls.
function(orven_quick_test_code target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  target_link_options(${target} PRIVATE -no-pie -Wl,--as-needed)
  if(ORVEN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# Unity build: every unit includes the JSON library, whose parsing and
# instantiation is most of a unit's compile time; batches of units compiled
# as one pay for it once.
#
# Each batch holds sources of one place (one layer, one business area, the
# command frame apart, the sources that may open a path apart), so that a call
# from one place to another is a reference the layer and open checks read in
# the objects; tools/unity_groups.py names the batches, once every target is
# declared (orven_unity_batches at the end of the top CMakeLists.txt).
option(ORVEN_UNITY_BUILD "Compile units in batches" ON)
if(ORVEN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
function(orven_unity_batches)
  if(NOT ORVEN_UNITY_BUILD)
    return()
  endif()
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  set(all_sources)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      get_target_property(sources ${target} SOURCES)
      list(APPEND all_sources ${sources})
      set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/unity_batches.cmake)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/unity_groups.py ${CMAKE_SOURCE_DIR} ${out} ${all_sources}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tools/unity_groups.py could not batch the sources")
  endif()
  include(${out})
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/tools/unity_groups.py ${CMAKE_SOURCE_DIR}/tools/check_layers.py
               ${CMAKE_SOURCE_DIR}/tools/check_file_opens.py ${CMAKE_SOURCE_DIR}/tools/path_functions.py)
endfunction()
