# Run at install time: writes the servers' systemd units and the servers' settings files
# for the prefix being installed to. Settings go to /etc under the /usr prefix (as GNU install
# directories have it) and to PREFIX/etc otherwise; DESTDIR stages the whole tree.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VL_SYSCONFDIR /etc)
else()
  set(VL_SYSCONFDIR ${CMAKE_INSTALL_PREFIX}/etc)
endif()
set(VL_FULL_BINDIR ${CMAKE_INSTALL_PREFIX}/${VL_BINDIR})
set(VL_UNIT_DIR $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system)

foreach(unit IN ITEMS vltalk.service vlecho.service)
  message(STATUS "Installing: ${VL_UNIT_DIR}/${unit}")
  configure_file(${VL_SOURCE_DIR}/packaging/systemd/${unit}.in ${VL_UNIT_DIR}/${unit} @ONLY)
endforeach()
foreach(server IN ITEMS vltalk vlecho)
  file(INSTALL ${VL_SOURCE_DIR}/packaging/systemd/${server}.default
    DESTINATION ${VL_SYSCONFDIR}/default RENAME ${server})
endforeach()
