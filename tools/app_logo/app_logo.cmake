# The program's emblem as assets/icon/app_logo.png in the build tree (beside
# the program), drawn at build time; the working-document PDFs and the app
# bar read it from there.
add_executable(bilvaro_app_logo ${CMAKE_CURRENT_LIST_DIR}/app_logo.cpp ${PROJECT_SOURCE_DIR}/src/utils/app_emblem.cpp)
target_include_directories(bilvaro_app_logo PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bilvaro_app_logo PRIVATE Qt6::Gui)
set(_app_logo_png ${PROJECT_BINARY_DIR}/assets/icon/app_logo.png)
add_custom_command(
  OUTPUT ${_app_logo_png}
  COMMAND bilvaro_app_logo ${PROJECT_BINARY_DIR}/assets
  DEPENDS bilvaro_app_logo
  COMMENT "Drawing the application logo"
  VERBATIM)
add_custom_target(bilvaro_app_logo_asset ALL DEPENDS ${_app_logo_png})
add_dependencies(bilvaro_utils bilvaro_app_logo_asset)
