# The settings screen and its cards are built on their own, outside the unity
# batches: their file-local helpers stay local, and the batches of the other
# screens stay as they were.
file(GLOB _settings_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
set_source_files_properties(${_settings_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
