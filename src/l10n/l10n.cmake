# Generates the German text catalogue from app_de.tsv at build time and adds it
# to the l10n library (included after the layer libraries are made).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_l10n_in ${CMAKE_CURRENT_LIST_DIR}/app_de.tsv)
set(_l10n_gen ${PROJECT_SOURCE_DIR}/tools/gen_l10n.py)
set(_l10n_out ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(BILVARO_L10N_GENERATED
  ${_l10n_out}/l10n/app_localizations.h
  ${_l10n_out}/l10n/app_localizations_de.h
  ${_l10n_out}/l10n/app_localizations_de.cpp
  ${_l10n_out}/l10n/app_localization_table.cpp)
add_custom_command(
  OUTPUT ${BILVARO_L10N_GENERATED}
  COMMAND Python3::Interpreter ${_l10n_gen} ${_l10n_in} ${_l10n_out}
  DEPENDS ${_l10n_in} ${_l10n_gen}
  COMMENT "Generating the German text catalogue"
  VERBATIM)
target_sources(bilvaro_l10n PRIVATE ${BILVARO_L10N_GENERATED})
