# The kalmo man page, installed with the program. Include this from
# cli/CMakeLists.txt: include(${CMAKE_CURRENT_SOURCE_DIR}/man.cmake)
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/doc/kalmo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
