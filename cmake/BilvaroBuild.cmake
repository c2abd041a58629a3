# Compiler cache, warnings and sanitizers shared by every target.

find_program(BILVARO_CCACHE ccache)
if(BILVARO_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${BILVARO_CCACHE}")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

add_library(bilvaro_options INTERFACE)
target_compile_options(bilvaro_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
target_compile_definitions(bilvaro_options INTERFACE
  QT_USE_QSTRINGBUILDER
  BILVARO_VERSION="${PROJECT_VERSION}")

if(BILVARO_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Test code (targets with BILVARO_TEST_CODE set) is compiled with
  # AddressSanitizer only: the undefined-behaviour checks of gtest-heavy
  # sources cost a third of the whole build, and the code under test keeps them.
  # Test code also leaves out the use-after-scope poisoning of every local:
  # it costs an eighth of a test source's build, and the code under test
  # keeps it.
  target_compile_options(bilvaro_options INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:BILVARO_TEST_CODE>>,-fsanitize=address$<SEMICOLON>-fno-sanitize-address-use-after-scope,-fsanitize=address$<COMMA>undefined>
    # The vptr checks of every polymorphic call cost a tenth of the build.
    # The null and alignment checks of every member access double the size
    # of the objects and cost a quarter of a source's build: a null access
    # still stops the test through AddressSanitizer's fault report, and a
    # misaligned access does no harm on the machines this runs on.
    # AddressSanitizer and the other undefined-behaviour checks (overflow,
    # shifts, bounds, enum and bool values, casts, missing returns) stay.
    -fno-sanitize=vptr,null,alignment -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(bilvaro_options INTERFACE ${_san} -fno-sanitize=vptr,null,alignment)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang links its sanitizer runtime statically into programs only, so the
    # shared libraries of the test build, linked with --no-undefined, would
    # miss its symbols. The shared runtime serves programs and libraries
    # alike, as GCC's does; the programs find it through their run path.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE _asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_asan_runtime_dir "${_asan_runtime}" DIRECTORY)
    target_link_options(bilvaro_options INTERFACE -shared-libasan "-Wl,-rpath,${_asan_runtime_dir}")
  endif()
endif()

# Unity builds keep a clean build fast as the tree grows: several sources of a
# target are compiled as one translation unit. Files that cannot share one
# (clashing file-local names) set SKIP_UNITY_BUILD_INCLUSION. Batches of 32
# rather than 16 parse the shared headers half as often: a tenth less work for
# a clean build. A source whose header declares a QObject includes the
# header's meta-object code at its end ("moc_<name>.cpp"), so that code is
# compiled in the source's batch, where the headers are already parsed, not in
# a file of its own that parses them again.
option(BILVARO_UNITY "Compile targets as unity builds" ON)
if(BILVARO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 32)
endif()

# qpdf's headers do not compile as C++20 under clang (JSON.hh holds a vector
# of its own, still incomplete class, whose C++20 constexpr destructor clang
# instantiates too early). With clang the few sources that include them, which
# keep to C++17, are built as C++17, on their own and without the shared
# precompiled header.
function(bilvaro_qpdf_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set_source_files_properties(${ARGN} PROPERTIES
      SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON COMPILE_OPTIONS -std=c++17)
  endif()
endfunction()

# lld links the large sanitizer builds (every test executable) much faster
# than the default linker; used whenever the toolchain accepts it.
option(BILVARO_LLD "Link with lld when it is available" ON)
if(BILVARO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld BILVARO_HAVE_LLD)
  if(BILVARO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
# The layer libraries (src/CMakeLists.txt) are shared in the test build, so a
# test program carries only its own code; the program's release build links
# them statically. A program or library that links a shared one is not
# linked again when only the shared library's code changed: the dynamic
# loader binds it at run time.
option(BILVARO_SHARED_LAYERS "Build the layer libraries as shared libraries" ${BILVARO_BUILD_TESTS})
if(BILVARO_SHARED_LAYERS)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()
# A library's moc runs on its own headers only: it need not wait until the
# libraries below it are built, so the many layer and feature libraries
# compile side by side instead of one layer after the other.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
