# Installation of the library for other builds: the shared library (with its soname and link),
# the static one, the C header and its C++ wrapper, a pkg-config file and a CMake package.
#
#   <prefix>/<libdir>/libzenkor.so.11.8.0, libzenkor.so.11, libzenkor.so   (zenkor_shared)
#   <prefix>/<libdir>/libzenkor.a                                          (zenkor_core)
#   <prefix>/<includedir>/zenkor.h, zenkor.hpp
#   <prefix>/<libdir>/pkgconfig/zenkor.pc
#   <prefix>/<libdir>/cmake/Zenkor/ZenkorConfig.cmake, ZenkorConfigVersion.cmake
#
# The CMake package is written by hand with imported targets rather than exported: the static
# library links the object library of the modules, whose interface names the source tree, and
# an export would have to carry both. The package is relocatable (its paths are relative to its
# own folder); the pkg-config file is written at install time, for the prefix given then.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS zenkor_shared zenkor_core
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/zenkor.h ${CMAKE_SOURCE_DIR}/include/zenkor.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The file names come from the library targets, so that a new version or soname set there
# reaches the package without a second edit.
get_target_property(ZENKOR_LIBRARY_VERSION zenkor_shared VERSION)
get_target_property(ZENKOR_LIBRARY_SOVERSION zenkor_shared SOVERSION)
get_target_property(ZENKOR_LIBRARY_NAME zenkor_shared OUTPUT_NAME)
get_target_property(ZENKOR_STATIC_NAME zenkor_core OUTPUT_NAME)
set(ZENKOR_SHARED_FILE
    ${CMAKE_SHARED_LIBRARY_PREFIX}${ZENKOR_LIBRARY_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX}.${ZENKOR_LIBRARY_VERSION})
set(ZENKOR_SHARED_SONAME
    ${CMAKE_SHARED_LIBRARY_PREFIX}${ZENKOR_LIBRARY_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX}.${ZENKOR_LIBRARY_SOVERSION})
set(ZENKOR_STATIC_FILE
    ${CMAKE_STATIC_LIBRARY_PREFIX}${ZENKOR_STATIC_NAME}${CMAKE_STATIC_LIBRARY_SUFFIX})

# What a static link needs besides the archive: libedit when the build uses it, the maths
# library and the C++ runtime (a C program links with the C compiler).
set(ZENKOR_STATIC_DEPENDENCIES "")
if(ZENKOR_LINE_EDITING AND LIBEDIT_INCLUDE_DIR AND LIBEDIT_LIBRARY)
  list(APPEND ZENKOR_STATIC_DEPENDENCIES edit)
endif()
list(APPEND ZENKOR_STATIC_DEPENDENCIES m stdc++)
list(TRANSFORM ZENKOR_STATIC_DEPENDENCIES PREPEND "-l" OUTPUT_VARIABLE ZENKOR_PC_PRIVATE)
string(JOIN " " ZENKOR_PC_PRIVATE ${ZENKOR_PC_PRIVATE})

set(ZENKOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zenkor)
configure_package_config_file(
  ${CMAKE_SOURCE_DIR}/cmake/ZenkorConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake/ZenkorConfig.cmake
  INSTALL_DESTINATION ${ZENKOR_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/ZenkorConfigVersion.cmake
                                 VERSION ${ZENKOR_LIBRARY_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/ZenkorConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/ZenkorConfigVersion.cmake
        DESTINATION ${ZENKOR_CMAKE_DIR})

# zenkor.pc names the prefix of `cmake --install --prefix`, known only when it runs.
install(CODE "
  set(ZENKOR_PC_TEMPLATE \"${CMAKE_SOURCE_DIR}/cmake/zenkor.pc.in\")
  set(ZENKOR_PC_FILE \"${CMAKE_BINARY_DIR}/cmake/zenkor.pc\")
  set(ZENKOR_PC_VERSION \"${ZENKOR_LIBRARY_VERSION}\")
  set(ZENKOR_PC_PRIVATE \"${ZENKOR_PC_PRIVATE}\")
  set(ZENKOR_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(ZENKOR_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
")
install(CODE [[
  set(ZENKOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZENKOR_PC_DEST "${ZENKOR_PC_LIBDIR}")
  foreach(dir ZENKOR_PC_LIBDIR ZENKOR_PC_INCLUDEDIR)
    if(NOT IS_ABSOLUTE "${${dir}}")
      set(${dir} "\${prefix}/${${dir}}")
    endif()
  endforeach()
  if(NOT IS_ABSOLUTE "${ZENKOR_PC_DEST}")
    set(ZENKOR_PC_DEST "${CMAKE_INSTALL_PREFIX}/${ZENKOR_PC_DEST}")
  endif()
  configure_file("${ZENKOR_PC_TEMPLATE}" "${ZENKOR_PC_FILE}" @ONLY)
  file(INSTALL "${ZENKOR_PC_FILE}" DESTINATION "${ZENKOR_PC_DEST}/pkgconfig")
]])

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
