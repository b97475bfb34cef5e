# What an install puts in place, in three parts: the module (lib), what a
# program is built against (dev: headers, the identifiers' archive, the
# CMake package and tslv.pc) and the tools (tools, set where they are made).
include(CMakePackageConfigHelpers)
set(TSLV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tslv)

# The package of each part, as Debian names them; the module's is named
# after its soname.
set(TSLV_LIB_PACKAGE libtslv${PROJECT_VERSION_MAJOR})
set(TSLV_DEV_PACKAGE libtslv-dev)
set(TSLV_TOOLS_PACKAGE tslv-tools)

# On Windows the system's own headers stand where the platform layer's do.
set(no_platform_headers "")
if(WIN32)
  set(no_platform_headers PATTERN platform EXCLUDE)
endif()
install(DIRECTORY include/tslv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  ${no_platform_headers})
install(FILES ${PROJECT_BINARY_DIR}/include/tslv/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tslv COMPONENT dev)
install(TARGETS tslv tslv_uuid tslv_cpp EXPORT tslvTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(EXPORT tslvTargets NAMESPACE tslv:: DESTINATION ${TSLV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/tslvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tslvConfig.cmake
  INSTALL_DESTINATION ${TSLV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tslvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tslvConfig.cmake ${PROJECT_BINARY_DIR}/tslvConfigVersion.cmake
  cmake/TslvGenerate.cmake DESTINATION ${TSLV_CMAKE_DIR} COMPONENT dev)

# tslv.pc names its folders relative to where it lies, so that the install
# can be moved or made with another --prefix.
file(RELATIVE_PATH TSLV_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TSLV_PC_TO_PREFIX "${TSLV_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TSLV_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TSLV_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(cmake/tslv.pc.in ${PROJECT_BINARY_DIR}/tslv.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tslv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

# The license: beside the files on Windows, as each package's copyright
# file elsewhere.
if(WIN32)
  install(FILES LICENSE DESTINATION . COMPONENT lib)
else()
  foreach(part LIB DEV TOOLS)
    string(TOLOWER ${part} component)
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${TSLV_${part}_PACKAGE}
      RENAME copyright COMPONENT ${component})
  endforeach()
endif()
