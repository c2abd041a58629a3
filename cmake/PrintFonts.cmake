# The print fonts as TrueType assets in the build tree (assets/fonts beside
# the program). Sources come from Debian packages and from the npm packages
# that scripts/install-deps.sh puts into BILVARO_PRINT_FONT_DIR; a missing
# face fails the build with a German message.
find_program(BILVARO_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT BILVARO_FONT_PYTHON)
  find_program(BILVARO_FONT_PYTHON python3 REQUIRED)
endif()
set(BILVARO_PRINT_FONT_DIR "/usr/local/share/bilvaro-fonts" CACHE PATH
  "Prefix of the npm print font packages (scripts/install-deps.sh)")

set(_print_font_out "${PROJECT_BINARY_DIR}/assets/fonts")
set(_print_font_stamp "${_print_font_out}/.print-fonts.stamp")
add_custom_command(
  OUTPUT "${_print_font_stamp}"
  COMMAND "${BILVARO_FONT_PYTHON}" "${PROJECT_SOURCE_DIR}/scripts/build_print_fonts.py"
          --out "${_print_font_out}" --npm "${BILVARO_PRINT_FONT_DIR}/node_modules"
          --stamp "${_print_font_stamp}"
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/build_print_fonts.py"
  COMMENT "Druckschriften werden bereitgestellt"
  VERBATIM)
add_custom_target(bilvaro_print_fonts ALL DEPENDS "${_print_font_stamp}")
add_dependencies(bilvaro_utils bilvaro_print_fonts)
# Test programs and developer tools run from other folders of the build tree.
set_property(SOURCE services/pdf/pdf_fonts.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS BILVARO_BUILD_ASSET_DIR="${PROJECT_BINARY_DIR}")
