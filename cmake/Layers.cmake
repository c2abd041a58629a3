# Reads the layer table (cmake/layers.txt), which the layering check reads too:
#   BILVARO_LAYERS              every layer folder, in the table's order
#   BILVARO_CORE_LAYERS etc.    the folders of the kinds "core", "ui" and "app"
#   BILVARO_LAYER_KIND_<layer>  the layer's kind
#   BILVARO_LAYER_USES_<layer>  the layers it uses directly: the library
#                               bilvaro_<layer> links exactly their libraries
set(_layer_table ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_layer_table})
file(STRINGS ${_layer_table} _layer_lines REGEX "^layer[ \t]")
set(BILVARO_LAYERS "")
set(BILVARO_CORE_LAYERS "")
set(BILVARO_UI_LAYERS "")
set(BILVARO_APP_LAYERS "")
foreach(_line IN LISTS _layer_lines)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(GET _fields 1 _layer)
  list(GET _fields 2 _library)
  set(_uses "")
  list(LENGTH _fields _count)
  if(_count GREATER 3)
    list(SUBLIST _fields 3 -1 _uses)
  endif()
  list(APPEND BILVARO_LAYERS ${_layer})
  set(BILVARO_LAYER_KIND_${_layer} ${_library})
  set(BILVARO_LAYER_USES_${_layer} ${_uses})
  if(_library STREQUAL "core")
    list(APPEND BILVARO_CORE_LAYERS ${_layer})
  elseif(_library STREQUAL "ui")
    list(APPEND BILVARO_UI_LAYERS ${_layer})
  elseif(_library STREQUAL "app")
    list(APPEND BILVARO_APP_LAYERS ${_layer})
  else()
    message(FATAL_ERROR "${_layer_table}: layer ${_layer} names the unknown library ${_library}")
  endif()
endforeach()
# The layers split into one library per feature folder (features lines), and
# each feature folder's links within its layer (links lines):
#   BILVARO_FEATURE_LAYERS      the split layers
#   BILVARO_LINKS_<folder>      the feature folders <folder> links, e.g.
#                               BILVARO_LINKS_screens/home
file(STRINGS ${_layer_table} _feature_lines REGEX "^(features|links)[ \t]")
set(BILVARO_FEATURE_LAYERS "")
foreach(_line IN LISTS _feature_lines)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(GET _fields 0 _what)
  list(GET _fields 1 _name)
  if(_what STREQUAL "features")
    list(APPEND BILVARO_FEATURE_LAYERS ${_name})
  else()
    set(_linked "")
    list(LENGTH _fields _count)
    if(_count GREATER 2)
      list(SUBLIST _fields 2 -1 _linked)
    endif()
    set(BILVARO_LINKS_${_name} ${_linked})
  endif()
endforeach()
# The library of a feature folder ("screens/home" -> bilvaro_screens_home,
# "services" -> bilvaro_services_common for a split layer's loose files).
function(bilvaro_feature_library folder out)
  if(folder MATCHES "^([^/]+)/([^/]+)$")
    set(${out} bilvaro_${CMAKE_MATCH_1}_${CMAKE_MATCH_2} PARENT_SCOPE)
  else()
    set(${out} bilvaro_${folder}_common PARENT_SCOPE)
  endif()
endfunction()
