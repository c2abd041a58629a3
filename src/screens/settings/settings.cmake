# The settings cards are built on their own, outside the unity batches: their
# file-local helpers stay local, and the batches of the other screens stay as
# they were.
file(GLOB _settings_cards CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/settings_storage_card.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/settings_imprint_card.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/settings_cloud_card.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/settings_grammar_tile.cpp")
set_source_files_properties(${_settings_cards} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
