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
  target_compile_options(bilvaro_options INTERFACE ${_san})
  target_link_options(bilvaro_options INTERFACE ${_san})
endif()
