# Checks that the include roots are the faces the design names: a unit of a
# target compiled with that target's own flags (include roots, definitions,
# options, standard, all taken from the target) finds what the target may use
# and fails on what it may not. Only the preprocessor runs: finding the files
# is the question, and it keeps each check well under a second.

# quendrix_face_check(<target> FINDS <header>... MISSES <header>...)
function(quendrix_face_check target)
  cmake_parse_arguments(ARG "" "" "FINDS;MISSES" ${ARGN})
  set(dir ${PROJECT_BINARY_DIR}/faces/${target})
  # The compiler's own folders are left out, as on the real compile line: an
  # -I/usr/include would break its #include_next.
  set(implicit "${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}")
  list(TRANSFORM implicit REPLACE "([][+.*()^$?|\\])" "\\\\\\1")
  list(JOIN implicit "|" implicit)
  set(includes "$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,^(${implicit})$>")
  set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  set(options "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
  # A response file: gcc reads one flag a line.
  file(GENERATE OUTPUT ${dir}/flags CONTENT
    "-std=c++$<TARGET_PROPERTY:${target},CXX_STANDARD>
$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>>
$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>>
$<JOIN:${options},\n>
")
  foreach(kind IN ITEMS FINDS MISSES)
    foreach(header IN LISTS ARG_${kind})
      string(MAKE_C_IDENTIFIER "${header}" stem)
      # In a folder of its own, so that the quoted include finds nothing beside it.
      file(CONFIGURE OUTPUT ${dir}/${stem}.cpp CONTENT "#include \"${header}\"\n")
      string(TOLOWER "${kind}" verb)
      set(test face_${target}_${verb}_${stem})
      add_test(NAME ${test}
               COMMAND ${CMAKE_CXX_COMPILER} @${dir}/flags -E -o /dev/null ${dir}/${stem}.cpp)
      if(kind STREQUAL "MISSES")
        # The missing header itself, not some other failure, must stop it.
        set_tests_properties(${test} PROPERTIES
          PASS_REGULAR_EXPRESSION "fatal error: ${header}: No such file or directory")
      endif()
    endforeach()
  endforeach()
endfunction()
