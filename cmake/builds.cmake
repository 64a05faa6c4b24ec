# What each of the five builds can do, set once here (docs/DEVELOPING.md, "Builds"): every CMake file asks these,
# never the build's name. VELTRANE_TARGET (native, i686, win32 or win64) comes from the toolchain file; the
# sanitize and fuzz builds are the native one with VELTRANE_SANITIZE and VELTRANE_FUZZ.
#
#   VELTRANE_X87_BASELINE     code for an i686 without SSE: SSE only in the sources that ask for it
#   VELTRANE_BUILDS_AUF       the plug-in is made as Veltrane.auf, and veltrane.exe runs that DLL
#   VELTRANE_LINKS_PLUGIN     the tools link the filter in, its state per thread, and filter on threads
#   VELTRANE_LINUX            the programs are Linux programs (large files, signals, system calls)
#   VELTRANE_RUNS_HERE        the programs run on this machine as they are, beside its own libraries
#                             and programs (libpng, Google Benchmark, ffmpeg, /proc)
#   VELTRANE_AVX2_ENGINE      the tools carry the eight-column AVX2 engine (x86-64 code), run where the
#                             processor and the system support AVX2
#   VELTRANE_READS_MEDIA      the tool reads and writes video files through FFmpeg's libraries (the
#                             machine's own); elsewhere it reads and writes YUV4MPEG2 alone
#   VELTRANE_RUNS_UNDER_QEMU  the tests run under qemu-i386, once per processor model
#   VELTRANE_RUNS_UNDER_WINE  the tests run under Wine
set(VELTRANE_TARGET native CACHE STRING "Which of the four toolchains this build uses: native, i686, win32 or win64")
set_property(CACHE VELTRANE_TARGET PROPERTY STRINGS native i686 win32 win64)

set(VELTRANE_X87_BASELINE OFF)
set(VELTRANE_BUILDS_AUF OFF)
set(VELTRANE_LINKS_PLUGIN ON)
set(VELTRANE_LINUX ON)
set(VELTRANE_RUNS_HERE OFF)
set(VELTRANE_AVX2_ENGINE OFF)
set(VELTRANE_READS_MEDIA OFF)
set(VELTRANE_RUNS_UNDER_QEMU OFF)
set(VELTRANE_RUNS_UNDER_WINE OFF)
if(VELTRANE_TARGET STREQUAL "native")
  set(VELTRANE_RUNS_HERE ON)
  set(VELTRANE_AVX2_ENGINE ON)
  set(VELTRANE_READS_MEDIA ON)
elseif(VELTRANE_TARGET STREQUAL "i686")
  set(VELTRANE_X87_BASELINE ON)
  set(VELTRANE_RUNS_UNDER_QEMU ON)
elseif(VELTRANE_TARGET STREQUAL "win32")
  set(VELTRANE_X87_BASELINE ON)
  set(VELTRANE_BUILDS_AUF ON)
  set(VELTRANE_LINKS_PLUGIN OFF)
  set(VELTRANE_LINUX OFF)
  set(VELTRANE_RUNS_UNDER_WINE ON)
elseif(VELTRANE_TARGET STREQUAL "win64")
  # The 64-bit Windows tool: the filter linked in, as in the Linux tools (Veltrane.auf is 32-bit code
  # no 64-bit program can load), with the AVX2 engine.
  set(VELTRANE_LINUX OFF)
  set(VELTRANE_AVX2_ENGINE ON)
  set(VELTRANE_RUNS_UNDER_WINE ON)
else()
  message(FATAL_ERROR "VELTRANE_TARGET is ${VELTRANE_TARGET}: expected native, i686, win32 or win64")
endif()
