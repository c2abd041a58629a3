# Generates the table code from tables.schema at build time: the plain row
# records below records/, their SQL side (schemas, column maps, row mappings)
# below data/schema/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_schema_in ${CMAKE_CURRENT_LIST_DIR}/tables.schema)
set(_schema_gen ${PROJECT_SOURCE_DIR}/tools/gen_schema.py)
set(_schema_out ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(BILVARO_SCHEMA_GENERATED
  ${_schema_out}/records/tables.h
  ${_schema_out}/records/tables.cpp
  ${_schema_out}/data/schema/tables.h
  ${_schema_out}/data/schema/tables.cpp)
add_custom_command(
  OUTPUT ${BILVARO_SCHEMA_GENERATED}
  COMMAND Python3::Interpreter ${_schema_gen} ${_schema_in} ${_schema_out}
  DEPENDS ${_schema_in} ${_schema_gen}
  COMMENT "Generating the database table code"
  VERBATIM)
# The backend column maps of the synchronised tables, from the same schema
# and the sync rules next to their hand-written counterparts.
set(_remote_rules ${PROJECT_SOURCE_DIR}/src/services/sync/remote_columns.rules)
set(_remote_generated
  ${_schema_out}/services/sync/remote_columns.h
  ${_schema_out}/services/sync/remote_columns.cpp)
add_custom_command(
  OUTPUT ${_remote_generated}
  COMMAND Python3::Interpreter ${_schema_gen} --remote ${_schema_in} ${_remote_rules} ${_schema_out}
  DEPENDS ${_schema_in} ${_schema_gen} ${_remote_rules}
  COMMENT "Generating the backend column maps"
  VERBATIM)
list(APPEND BILVARO_SCHEMA_GENERATED ${_remote_generated})
