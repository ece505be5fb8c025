# Installation and the CMake package: find_package(VemoHX) gives VemoHX::VemoHX
# (and VemoHX::vemoFramework, VemoHX::vemoFrameworkRendering, VemoHX::VemoHXBase,
# VemoHX::Ductra) from a build tree or an install prefix.
include(CMakePackageConfigHelpers)

set(VEMO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VemoHX)

install(EXPORT VemoHXTargets
  NAMESPACE VemoHX::
  DESTINATION ${VEMO_INSTALL_CMAKEDIR})
export(EXPORT VemoHXTargets
  NAMESPACE VemoHX::
  FILE ${PROJECT_BINARY_DIR}/VemoHXTargets.cmake)

configure_package_config_file(cmake/VemoHXConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VemoHXConfig.cmake
  INSTALL_DESTINATION ${VEMO_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VemoHXConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)

install(FILES
  ${PROJECT_BINARY_DIR}/VemoHXConfig.cmake
  ${PROJECT_BINARY_DIR}/VemoHXConfigVersion.cmake
  DESTINATION ${VEMO_INSTALL_CMAKEDIR})
