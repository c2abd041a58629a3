# The example pictures of the prompt building blocks, drawn at build time by a
# small Qt program into <build>/assets/ beside the program.
add_executable(bilvaro_block_pictures ${CMAKE_CURRENT_LIST_DIR}/block_pictures.cpp)
target_include_directories(bilvaro_block_pictures PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bilvaro_block_pictures PRIVATE Qt6::Gui nlohmann_json::nlohmann_json)
set(_block_pictures_stamp ${PROJECT_BINARY_DIR}/assets/.block_pictures.stamp)
add_custom_command(
  OUTPUT ${_block_pictures_stamp}
  COMMAND bilvaro_block_pictures ${PROJECT_BINARY_DIR}/assets
  COMMAND ${CMAKE_COMMAND} -E touch ${_block_pictures_stamp}
  DEPENDS bilvaro_block_pictures ${PROJECT_SOURCE_DIR}/src/models/prompt_choices.h
  COMMENT "Drawing the building-block pictures"
  VERBATIM)
add_custom_target(bilvaro_block_picture_assets ALL DEPENDS ${_block_pictures_stamp})
