# veltrane_add_test(NAME SOURCES ... [LIBS ...] [MODELS ...] [ARGS ...] [SKIP_AWARE])
#
# Builds one GoogleTest program and registers it once per way this build runs programs:
#   native: directly;
#   i686:   under qemu-i386 for every processor model in MODELS (default pentium2 and pentium3);
#   win32:  under Wine.
# Each run sees VELTRANE_TEST_CPU (the model name, "host" natively, "wine" under Wine), so a test can
# tell which processor it should find. A SKIP_AWARE program (one whose tests all need a processor
# feature) is reported by ctest as skipped, not passed, when every one of its tests skipped.

# Processor models by the names used in test names; the value is what qemu-i386 -cpu takes.
set(VELTRANE_QEMU_pentium2 "pentium2")
set(VELTRANE_QEMU_pentium3 "pentium3")
set(VELTRANE_QEMU_athlon "athlon")
set(VELTRANE_QEMU_athlon-nosse "athlon,-sse,-sse2")
set(VELTRANE_QEMU_pentium2-3dnow "pentium2,+3dnow")

find_program(QEMU_I386 qemu-i386)
if(VELTRANE_TARGET STREQUAL "win64")
  # Debian's wine command starts 32-bit Wine where it is installed; 64-bit programs need Wine's own
  # 64-bit loader and a prefix made by it.
  find_program(WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  set(VELTRANE_WINEARCH "WINEARCH=win64")
else()
  find_program(WINE wine)
  set(VELTRANE_WINEARCH "WINEARCH=win32")
endif()

set(VELTRANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")

# Runs PROGRAM ARGS... the way this build runs programs, as a ctest command line in OUT_VAR.
function(veltrane_run_command out_var model)
  if(VELTRANE_RUNS_UNDER_QEMU)
    set(${out_var} ${QEMU_I386} -cpu ${VELTRANE_QEMU_${model}} PARENT_SCOPE)
  elseif(VELTRANE_RUNS_UNDER_WINE)
    set(${out_var} ${WINE} PARENT_SCOPE)
  else()
    set(${out_var} "" PARENT_SCOPE)
  endif()
endfunction()

# Registers an existing program TARGET as test NAME on every model, with ARGS.
function(veltrane_register_test name target)
  cmake_parse_arguments(T "SKIP_AWARE" "" "MODELS;ARGS" ${ARGN})
  set(registered "")
  if(NOT T_MODELS)
    set(T_MODELS pentium2 pentium3)
  endif()
  if(VELTRANE_RUNS_UNDER_QEMU)
    foreach(model IN LISTS T_MODELS)
      veltrane_run_command(runner ${model})
      add_test(NAME ${name}.i686.${model} COMMAND ${runner} $<TARGET_FILE:${target}> ${T_ARGS})
      set_tests_properties(${name}.i686.${model} PROPERTIES ENVIRONMENT "VELTRANE_TEST_CPU=${model}")
      list(APPEND registered ${name}.i686.${model})
    endforeach()
  elseif(VELTRANE_RUNS_UNDER_WINE)
    add_test(NAME ${name}.${VELTRANE_TARGET} COMMAND ${WINE} $<TARGET_FILE:${target}> ${T_ARGS})
    set_tests_properties(${name}.${VELTRANE_TARGET} PROPERTIES
      ENVIRONMENT "VELTRANE_TEST_CPU=wine;WINEPREFIX=${VELTRANE_WINEPREFIX};WINEDEBUG=-all"
      FIXTURES_REQUIRED wineprefix)
    list(APPEND registered ${name}.${VELTRANE_TARGET})
  else()
    add_test(NAME ${name}.native COMMAND $<TARGET_FILE:${target}> ${T_ARGS})
    set_tests_properties(${name}.native PROPERTIES ENVIRONMENT "VELTRANE_TEST_CPU=host")
    list(APPEND registered ${name}.native)
  endif()
  if(T_SKIP_AWARE)
    set_tests_properties(${registered} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endfunction()

function(veltrane_add_test name)
  cmake_parse_arguments(T "SKIP_AWARE" "" "SOURCES;LIBS;MODELS;ARGS" ${ARGN})
  if(T_SKIP_AWARE)
    add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/common/skip_aware_main.cpp)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
    veltrane_register_test(${name} ${name} MODELS ${T_MODELS} ARGS ${T_ARGS} SKIP_AWARE)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
    veltrane_register_test(${name} ${name} MODELS ${T_MODELS} ARGS ${T_ARGS})
  endif()
endfunction()

if(VELTRANE_RUNS_UNDER_WINE AND BUILD_TESTING)
  # One Wine prefix per build, made once before the first Windows test.
  add_test(NAME wineprefix.setup COMMAND ${WINE} wineboot -i)
  set_tests_properties(wineprefix.setup PROPERTIES
    ENVIRONMENT "WINEPREFIX=${VELTRANE_WINEPREFIX};WINEDEBUG=-all;${VELTRANE_WINEARCH}"
    FIXTURES_SETUP wineprefix)
endif()
