# Precompiled headers: the heavy, stable outside headers that most units
# parse. Only headers from outside the tree go in, so that a change to one of
# ours recompiles what includes it and nothing else.
#
#   tessaryn_base builds the common header (standard library, Boost.Asio's
#     core, Boost.JSON, fmt); every other C++ target of ours reuses it.
#   tessaryn_net builds its own, with Beast and Asio-SSL on top (the only
#     target whose units include them).
#   tessaryn_test_pch builds one with GoogleTest on top, for every test
#     binary (a target of its own, so that it holds none of the definitions
#     a single test binary adds).
#
# A reused header only fits a unit compiled with the same flags, which the
# targets share through tessaryn_base's usage requirements; -pthread, which
# RE2's and GoogleTest's flags bring to most units, is made one of them for
# all. GCC warns (-Winvalid-pch) and parses the headers itself when one does
# not fit. -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns all this off.

set(TESSARYN_PCH_COMMON
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdlib> <cstring> <deque> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <system_error> <thread> <tuple> <unordered_map> <utility> <variant> <vector>
  <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/cancellation_signal.hpp>
  <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp> <boost/asio/post.hpp>
  <boost/asio/steady_timer.hpp> <boost/asio/this_coro.hpp> <boost/asio/use_awaitable.hpp>
  <boost/json.hpp> <fmt/format.h>)
set(TESSARYN_PCH_NET
  <boost/asio/ip/tcp.hpp> <boost/asio/ssl/stream.hpp> <boost/beast/core.hpp> <boost/beast/http.hpp>
  <boost/beast/websocket.hpp>)
set(TESSARYN_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# Generated units that hold data only, and targets that use none of ours.
set(TESSARYN_PCH_SKIP tessaryn_ui_assets tessaryn_test_assets tessaryn-embedgen)

function(tessaryn_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tessaryn_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

target_compile_options(tessaryn_base PUBLIC -pthread)
target_precompile_headers(tessaryn_base PRIVATE ${TESSARYN_PCH_COMMON})
target_precompile_headers(tessaryn_net PRIVATE ${TESSARYN_PCH_COMMON} ${TESSARYN_PCH_NET})
# Loading the network header costs a unit some 5 s; one that includes no Boost
# header of its own (URL encoding, proxy rules, TLS set-up) parses its few
# headers faster than that, so it goes without.
get_target_property(net_sources tessaryn_net SOURCES)
foreach(source IN LISTS net_sources)
  file(STRINGS ${source} boost_includes REGEX "^#include <boost/")
  if(NOT boost_includes)
    set_source_files_properties(${source} TARGET_DIRECTORY tessaryn_net PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endforeach()
# The test binaries share their flags; the header takes them from whichever is built.
foreach(candidate tessaryn_tests tessaryn_window_tests)
  if(TARGET ${candidate} AND NOT test_flags_from)
    set(test_flags_from ${candidate})
  endif()
endforeach()
if(test_flags_from)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_pch.cpp CONTENT "")
  add_library(tessaryn_test_pch OBJECT ${CMAKE_BINARY_DIR}/test_pch.cpp)
  target_link_libraries(tessaryn_test_pch PRIVATE tessaryn_base GTest::gtest GTest::gmock)
  target_compile_options(tessaryn_test_pch PRIVATE $<TARGET_PROPERTY:${test_flags_from},COMPILE_OPTIONS>)
  target_precompile_headers(tessaryn_test_pch PRIVATE ${TESSARYN_PCH_COMMON} ${TESSARYN_PCH_TESTS})
endif()

tessaryn_collect_targets(${CMAKE_SOURCE_DIR} all_targets)
foreach(target IN LISTS all_targets)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$" OR target IN_LIST TESSARYN_PCH_SKIP
     OR target MATCHES "^tessaryn_(base|net|test_pch)$")
    continue()
  endif()
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(pch OR reuse)
    continue()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links MATCHES "GTest::" AND TARGET tessaryn_test_pch)
    target_precompile_headers(${target} REUSE_FROM tessaryn_test_pch)
  elseif(links MATCHES "tessaryn_")
    target_precompile_headers(${target} REUSE_FROM tessaryn_base)
  endif()
endforeach()
