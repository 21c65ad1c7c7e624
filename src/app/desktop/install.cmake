# Install rules of the program and its desktop integration: the launcher,
# the project file type ("application/x-quillpath-project", *.qpj) and the
# icon, so a desktop opens projects with Quillpath. Included from the
# top-level CMakeLists.txt.
include(GNUInstallDirs)
set(QP_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
install(TARGETS quillpath RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds its resources beside itself.
install(DIRECTORY ${CMAKE_BINARY_DIR}/resources DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QP_DESKTOP_DIR}/quillpath.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QP_DESKTOP_DIR}/quillpath-project.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${QP_DESKTOP_DIR}/quillpath.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QP_DESKTOP_DIR}/quillpath.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
        RENAME application-x-quillpath-project.svg)
# Refresh the desktop's caches when installing into a live system.
install(CODE "
  if(NOT DEFINED ENV{DESTDIR} OR \"\$ENV{DESTDIR}\" STREQUAL \"\")
    execute_process(COMMAND update-mime-database \"${CMAKE_INSTALL_FULL_DATADIR}/mime\" ERROR_QUIET)
    execute_process(COMMAND update-desktop-database \"${CMAKE_INSTALL_FULL_DATADIR}/applications\" ERROR_QUIET)
  endif()")
