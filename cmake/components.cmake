# Every component is one library whose sources are found by globbing, plus one
# GoogleTest executable for its tests/ folder. INCLUDE_DIRS is the component's
# own include root; PUBLIC_DEPS are what its headers expose to its users,
# PRIVATE_DEPS what only its sources include, so that a user who has not linked
# a library cannot include it.

function(quendrix_library name)
  cmake_parse_arguments(ARG "" ""
                        "SOURCE_DIRS;INCLUDE_DIRS;PUBLIC_DEPS;PRIVATE_DEPS;DEPS;EXCLUDE_REGEX" ${ARGN})
  # DEPS said PUBLIC for all; a call written before the split must choose.
  if(DEFINED ARG_DEPS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quendrix_library(${name}): name PUBLIC_DEPS and PRIVATE_DEPS, not DEPS")
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/tests/")
  foreach(regex IN LISTS ARG_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${regex}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(quendrix_tests name)
  if(NOT QUENDRIX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # Listing a sanitized suite took over the default 5 s on two busy cores.
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    # One variable per property: a list here would be split by the discovery.
    PROPERTIES ENVIRONMENT "QUENDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "QUENDRIX_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()
