# The shipped style sample pictures and style order, drawn at build time by a
# small tool into <build>/assets/style_samples (beside the program). The tool
# compiles the style list itself, so it needs neither the core library nor a
# network.
set(_samples_out ${PROJECT_BINARY_DIR}/assets/style_samples)
add_executable(make_style_samples
  ${CMAKE_CURRENT_LIST_DIR}/make_style_samples.cpp
  ${PROJECT_SOURCE_DIR}/src/utils/constants.cpp)
target_include_directories(make_style_samples PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(make_style_samples PRIVATE Qt6::Gui)
set_target_properties(make_style_samples PROPERTIES UNITY_BUILD OFF)
add_custom_command(
  OUTPUT ${_samples_out}/_order.json
  COMMAND make_style_samples ${_samples_out}
  DEPENDS make_style_samples
  COMMENT "Drawing the shipped style sample pictures"
  VERBATIM)
add_custom_target(style_sample_assets DEPENDS ${_samples_out}/_order.json)
add_dependencies(bilvaro_utils style_sample_assets)
