# The program's own sounds, drawn at build time by a small synthesizer into
# <build>/assets/ beside the program: the page-turn sound (sounds/) and the
# narration effects (sfx/), encoded by ffmpeg. Nothing is downloaded.
find_program(BILVARO_FFMPEG ffmpeg REQUIRED)
add_executable(bilvaro_make_sounds ${CMAKE_CURRENT_LIST_DIR}/make_sounds.cpp)
target_link_libraries(bilvaro_make_sounds PRIVATE Qt6::Core)
set_target_properties(bilvaro_make_sounds PROPERTIES UNITY_BUILD OFF)
set(_sounds_stamp ${PROJECT_BINARY_DIR}/assets/.sounds.stamp)
add_custom_command(
  OUTPUT ${_sounds_stamp}
  COMMAND bilvaro_make_sounds ${PROJECT_BINARY_DIR}/assets ${BILVARO_FFMPEG}
  COMMAND ${CMAKE_COMMAND} -E touch ${_sounds_stamp}
  DEPENDS bilvaro_make_sounds
  COMMENT "Making the program's sounds"
  VERBATIM)
add_custom_target(bilvaro_sound_assets ALL DEPENDS ${_sounds_stamp})
