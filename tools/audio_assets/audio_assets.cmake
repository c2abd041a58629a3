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

# The cinema's music: the program's own pieces and its own engraving of
# public-domain works, played by FluidSynth with Debian's General MIDI font.
find_program(BILVARO_FLUIDSYNTH fluidsynth REQUIRED)
set(BILVARO_SOUND_FONT /usr/share/sounds/sf2/FluidR3_GM.sf2 CACHE FILEPATH
  "General MIDI sound font of the music build (fluid-soundfont-gm)")
if(NOT EXISTS ${BILVARO_SOUND_FONT})
  message(FATAL_ERROR "No sound font at ${BILVARO_SOUND_FONT}: run scripts/install-deps.sh")
endif()
add_executable(bilvaro_make_music ${CMAKE_CURRENT_LIST_DIR}/make_music.cpp)
target_link_libraries(bilvaro_make_music PRIVATE Qt6::Core)
set_target_properties(bilvaro_make_music PROPERTIES UNITY_BUILD OFF)
set(_music_stamp ${PROJECT_BINARY_DIR}/assets/.music.stamp)
add_custom_command(
  OUTPUT ${_music_stamp}
  COMMAND bilvaro_make_music ${PROJECT_BINARY_DIR}/assets ${BILVARO_FFMPEG} ${BILVARO_FLUIDSYNTH} ${BILVARO_SOUND_FONT}
  COMMAND ${CMAKE_COMMAND} -E touch ${_music_stamp}
  DEPENDS bilvaro_make_music
  COMMENT "Making the cinema's music"
  VERBATIM)
add_custom_target(bilvaro_music_assets ALL DEPENDS ${_music_stamp})
