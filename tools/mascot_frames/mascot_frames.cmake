# The mascot's frame animations, drawn at build time from the program's own
# mascot drawing into <build>/assets/pum/anim/ beside the program.
add_executable(bilvaro_mascot_frames ${CMAKE_CURRENT_LIST_DIR}/mascot_frames.cpp
  ${PROJECT_SOURCE_DIR}/src/widgets/pum_drawing.cpp)
target_include_directories(bilvaro_mascot_frames PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bilvaro_mascot_frames PRIVATE Qt6::Gui)
set_target_properties(bilvaro_mascot_frames PROPERTIES UNITY_BUILD OFF)
set(_mascot_stamp ${PROJECT_BINARY_DIR}/assets/.mascot_frames.stamp)
add_custom_command(
  OUTPUT ${_mascot_stamp}
  COMMAND bilvaro_mascot_frames ${PROJECT_BINARY_DIR}/assets
  COMMAND ${CMAKE_COMMAND} -E touch ${_mascot_stamp}
  DEPENDS bilvaro_mascot_frames
  COMMENT "Drawing the mascot's frame animations"
  VERBATIM)
add_custom_target(bilvaro_mascot_frame_assets ALL DEPENDS ${_mascot_stamp})
