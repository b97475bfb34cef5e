# One layer of the module: a library made of one folder's sources, whose
# headers are named from the top of the tree ("codecs/utf.h").
function(tslv_add_layer name type)
  add_library(${name} ${type} ${ARGN})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
endfunction()
