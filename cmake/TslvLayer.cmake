# One layer of the module: a library made of one folder's sources, whose
# headers are named from the top of the tree ("codecs/utf.h").
function(tslv_add_layer name type)
  add_library(${name} ${type} ${ARGN})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
endfunction()

# For the cross build: a header-only library of this system's as an
# interface target, with only its own folder on the include path, since the
# rest of the system's headers would hide the cross compiler's.
#   tslv_add_build_system_headers(target header-to-find folder-to-expose)
function(tslv_add_build_system_headers target header folder)
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_path(TSLV_${id}_DIR ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    REQUIRED)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK ${TSLV_${id}_DIR}/${folder} ${include}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
