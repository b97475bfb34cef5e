# Packages of what an install puts in place, made by cpack in the build
# folder: on Linux three Debian packages (the module, what a program is
# built against, the tools), on Windows one zip of the whole install of
# each bitness, in a folder named for it.
set(CPACK_PACKAGE_NAME tslv)
set(CPACK_PACKAGE_VENDOR "The TSLV developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The type library as a file too, beside the module that holds it, for
  # the tools and hosts that reference a .tlb.
  install(FILES ${PROJECT_BINARY_DIR}/resources/tslv.tlb DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT lib)
  # A host needs the module of its own bitness, so one zip holds both: this
  # build under its folder and the build of the other bitness, when named,
  # under its own. Each is installed by its own rules, and stripped with its
  # own tools.
  set(TSLV_PACKAGE_OTHER_BUILD "" CACHE PATH
    "The build folder of the other bitness, packaged beside this one in the zip")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(bitness_folders win32 win64)
  else()
    set(bitness_folders win64 win32)
  endif()
  list(GET bitness_folders 0 own_folder)
  list(GET bitness_folders 1 other_folder)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/${own_folder}")
  if(TSLV_PACKAGE_OTHER_BUILD)
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
      "${TSLV_PACKAGE_OTHER_BUILD};${PROJECT_NAME};ALL;/${other_folder}")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tslv-${PROJECT_VERSION}-windows)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL lib dev tools)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The TSLV developers")
  # The C and C++ run-time libraries, with the versions the binaries need.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The tools' need of libtslv10 is stated below; here the search finds the
  # module in the build, since no installed package holds it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  # libtslv10's shlibs file: programs built against it need this version on.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(same_version "${TSLV_LIB_PACKAGE} (= ${PROJECT_VERSION})")

  set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${TSLV_LIB_PACKAGE})
  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  # The first line of each description is its package's summary.
  set(CPACK_DEBIAN_LIB_DESCRIPTION "reader and writer of TSLV binary records
The module libtslv.so.${PROJECT_VERSION_MAJOR}: a component that reads and writes TSLV
records through its interfaces ISTSLV, ISTSLV2 and ISTSLV3, with the
platform services it is built on (COM, memory streams, BSTR, VARIANT,
DATE, a registry store).")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${TSLV_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${same_version})
  set(CPACK_DEBIAN_DEV_DESCRIPTION "reader and writer of TSLV binary records (development files)
What a program that uses libtslv is built against: the headers (tslv.h,
and tslv.hpp, the C++ layer), the identifiers' archive libtslv_uuid.a, the
layer's compiled part libtslv_cpp.a, the CMake package (find_package(tslv))
and tslv.pc for pkg-config.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${TSLV_TOOLS_PACKAGE})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ${same_version})
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tools for TSLV records and modules
tslv looks inside TSLV data: it dumps records as a tree or as JSON,
decoded with a schema, encodes JSON back into records and names result
codes. tslv-regsvr registers a module that registers itself, such as
libtslv.so.${PROJECT_VERSION_MAJOR}, or unregisters it.")
endif()
include(CPack)
