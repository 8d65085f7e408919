# Install rules and Debian packages for the whole tree. Programs go to bin, the shared
# libraries (versioned, with sonames) to the multiarch library directory, the client headers
# with the platform headers they include to include/vantorel, pkg-config files, man pages and
# the servers' systemd units. `cpack` turns each component into a Debian package.
set(VL_PROGRAMS_SERVERS vltalk vlecho)
set(VL_PROGRAMS_TOOLS vlprobe vlcall camsnap ctldemo)
set(VL_RUNTIME_LIBRARIES vlos2 vlpm vlui vlunzip vlportio vlgbm vlwps vlprf vlcam vlctrls)

foreach(program IN LISTS VL_PROGRAMS_SERVERS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT servers)
endforeach()
install(TARGETS vlinstall RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT installer)
foreach(program IN LISTS VL_PROGRAMS_TOOLS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

foreach(library IN LISTS VL_RUNTIME_LIBRARIES)
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    install(TARGETS ${library}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev)
  endif()
endforeach()

# A client of either library includes its header and the platform headers it names.
set(VL_CLIENT_HEADERS
  camera/include/vlcam.h
  controls/include/vlctrls.h
  platform/os2/include/vlos2types.h
  platform/os2/include/vlannotations.h
  platform/os2/include/vlos2.h
  platform/pm/include/vlpm.h
  platform/pm/gpi/include/vlgpi.h
  platform/pm/controls/include/vlpmctl.h)
foreach(header IN LISTS VL_CLIENT_HEADERS)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${header})
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vantorel COMPONENT dev)
  endif()
endforeach()

# pkg-config files: vlcam and vlctrls, each with the platform libraries its clients call.
function(vl_pkg_config name description libraries)
  set(VL_PC_NAME ${name})
  set(VL_PC_DESCRIPTION "${description}")
  set(VL_PC_LIBS "${libraries}")
  # Relative to the file's own directory, so the file holds wherever the tree is installed.
  file(RELATIVE_PATH VL_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" VL_PC_PREFIX "${VL_PC_PREFIX}")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/vantorel.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endfunction()
vl_pkg_config(vlcam "Vantorel camera library" "-lvlcam -lvlpm -lvlos2")
if(TARGET vlctrls)
  vl_pkg_config(vlctrls "Vantorel controls library" "-lvlctrls -lvlpm -lvlos2")
endif()

# Man pages, one per program and tool, compressed as Debian keeps them.
file(GLOB VL_MAN_PAGES ${CMAKE_SOURCE_DIR}/packaging/man/*.1)
set(VL_MAN_COMPRESSED)
foreach(page IN LISTS VL_MAN_PAGES)
  get_filename_component(program ${page} NAME_WE)
  set(compressed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9nc ${page} > ${compressed}
    DEPENDS ${page} VERBATIM)
  list(APPEND VL_MAN_COMPRESSED ${compressed})
  if(program IN_LIST VL_PROGRAMS_SERVERS)
    set(component servers)
  elseif(program STREQUAL vlinstall)
    set(component installer)
  else()
    set(component tools)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(vl_man_pages ALL DEPENDS ${VL_MAN_COMPRESSED})

# The servers' systemd units and the talk server's settings file. They name the programs'
# and the settings file's final places, so they are written when the prefix is known: at
# install time (a package's prefix is /usr whatever the build was configured with).
install(CODE "set(VL_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
set(VL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/VlInstallUnits.cmake\")" COMPONENT servers)

# The font licence travels with the libraries that draw with it.
install(FILES platform/pm/gpi/FONTS.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvantorel${PROJECT_VERSION_MAJOR} COMPONENT libs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_VENDOR "Vantorel developers")
set(CPACK_PACKAGE_CONTACT "Vantorel developers <vantorel@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vantorel conferencing suite: servers and support libraries")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENTS_ALL libs dev servers installer tools)

set(CPACK_COMPONENT_LIBS_DESCRIPTION "Vantorel shared libraries: the camera and controls libraries and the platform they run on")
set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libvantorel${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBS_PACKAGE_DEPENDS "xfonts-100dpi")

set(CPACK_COMPONENT_DEV_DESCRIPTION "Vantorel camera and controls libraries: headers and pkg-config files")
set(CPACK_COMPONENT_DEV_DEPENDS libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvantorel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)

set(CPACK_COMPONENT_SERVERS_DESCRIPTION "Vantorel talk and echo servers, with their systemd units")
set(CPACK_COMPONENT_SERVERS_DEPENDS libs)
set(CPACK_DEBIAN_SERVERS_PACKAGE_NAME vantorel-servers)
set(CPACK_DEBIAN_SERVERS_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/packaging/debian/conffiles
  ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
  ${CMAKE_SOURCE_DIR}/packaging/debian/prerm
  ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_SERVERS_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENT_INSTALLER_DESCRIPTION "Vantorel installer: unpacks the client suite and makes its desktop entry")
set(CPACK_COMPONENT_INSTALLER_DEPENDS libs)
set(CPACK_DEBIAN_INSTALLER_PACKAGE_NAME vantorel-installer)

set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Vantorel command-line tools: talk probe, echo caller, camera snapshot, controls demo")
set(CPACK_COMPONENT_TOOLS_DEPENDS libs)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vantorel-tools)
include(CPack)
