# Helpers shared by every part of the build.
#
# morvantix_core_module(<name> [DEPS <module>...] [LIBS <library>...])
#   A library morvantix_<name> (alias morvantix::<name>) from every .cpp in the calling folder.
#   Includes are written from the project root: #include "core/fcs/types.hpp".
#
# morvantix_embed(<target> <symbol> <file>)
#   Embeds <file> in <target>; the bytes are reached as morvantix_embed_<symbol> and
#   morvantix_embed_<symbol>_end (declare them with MORVANTIX_EMBEDDED(<symbol>) from
#   core/common/embedded.hpp).
#
# morvantix_leak_suppressions(<target>)
#   With the address sanitizer, links the leak reports to leave out (cmake/lsan_suppressions.cpp)
#   into the program <target>; every test program gets them.
#
# morvantix_test_folder(<folder> <name> [DEPS <target>...] [SESSION <mode>])
#   One test executable <name> from every .cpp in <folder>, registered with CTest under the label
#   <name> (ctest -L <name> runs one program's tests). For listing and for every test the executable
#   runs inside test_support/test_session.sh in the session <mode> (no-bus unless given; keyring and
#   locked-keyring give it a keyring of its own): each test has a home, XDG folders and temporary
#   folder of its own in <build>/test-homes/<name>/<test>, emptied before the test, and never sees
#   the user's home, session bus or display; every program checks that with
#   test_support/every_program/test_session_test.cpp.

function(morvantix_core_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(morvantix_${name} STATIC ${sources})
  add_library(morvantix::${name} ALIAS morvantix_${name})
  target_include_directories(morvantix_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS M_DEPS)
    target_link_libraries(morvantix_${name} PUBLIC morvantix::${dep})
  endforeach()
  target_link_libraries(morvantix_${name} PUBLIC ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY MORVANTIX_CORE_MODULES morvantix_${name})
endfunction()

function(morvantix_embed target symbol file)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S)
  file(WRITE ${asm}.in
"    .section .rodata
    .global morvantix_embed_${symbol}
    .global morvantix_embed_${symbol}_end
    .balign 16
morvantix_embed_${symbol}:
    .incbin \"${file}\"
morvantix_embed_${symbol}_end:
    .byte 0
    .section .note.GNU-stack,\"\",@progbits
")
  configure_file(${asm}.in ${asm} COPYONLY)
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${asm})
endfunction()

function(morvantix_leak_suppressions target)
  if(MORVANTIX_SANITIZE MATCHES "address")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  endif()
endfunction()

function(morvantix_test_folder folder name)
  cmake_parse_arguments(T "" "SESSION" "DEPS" ${ARGN})
  if(NOT T_SESSION)
    set(T_SESSION no-bus)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/test_support/every_program/test_session_test.cpp)
  morvantix_leak_suppressions(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} morvantix::test_support GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/test_support/test_session.sh;--homes;${PROJECT_BINARY_DIR}/test-homes/${name};${T_SESSION}")
  target_compile_definitions(${name} PRIVATE
    MORVANTIX_SHARED_DATA="${MORVANTIX_SHARED_DATA}"
    MORVANTIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "MORVANTIX_TEST=1" LABELS ${name})
endfunction()
