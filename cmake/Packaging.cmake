# Installation of the discovery library for other programs (pkg-config file,
# CMake package) and the Debian packages CPack makes of everything:
#   kavrel-manager      KavrelManager, its launcher, menu entry, icon, metainfo
#   ostrim-device-wiz   OstrimDeviceWiz, menu entry, icon, metainfo
#   kavrel-tools        kavrelctl, addpctl and the module simulator
#   libaddp1            libaddp.so.1
#   libaddp-dev         addp.h, libaddp.so, the static library, addp.pc, CMake package
include(CMakePackageConfigHelpers)

set(addp_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/addp)
set_target_properties(addp_shared PROPERTIES EXPORT_NAME addp)
install(TARGETS addp_shared EXPORT addpTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libaddp NAMELINK_COMPONENT libaddp-dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libaddp)
install(TARGETS addp_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libaddp-dev)
install(FILES ${PROJECT_SOURCE_DIR}/addp/include/addp.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libaddp-dev)
install(EXPORT addpTargets NAMESPACE addp:: DESTINATION ${addp_cmake_dir} COMPONENT libaddp-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/addpConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/addpConfig.cmake INSTALL_DESTINATION ${addp_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/addpConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/addpConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/addpConfigVersion.cmake
    DESTINATION ${addp_cmake_dir} COMPONENT libaddp-dev)
configure_file(${PROJECT_SOURCE_DIR}/packaging/addp.pc.in ${CMAKE_CURRENT_BINARY_DIR}/addp.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/addp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT libaddp-dev)

# Desktop integration of the two programs.
if(KAVREL_BUILD_GUI)
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/manager/resources/kavrel-manager
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kavrel-manager)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.kavrel.KavrelManager.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT kavrel-manager)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.kavrel.KavrelManager.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kavrel-manager)
    install(FILES ${PROJECT_SOURCE_DIR}/manager/resources/kavrelmanager.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME org.kavrel.KavrelManager.svg COMPONENT kavrel-manager)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.ostrim.OstrimDeviceWiz.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ostrim-device-wiz)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/org.ostrim.OstrimDeviceWiz.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ostrim-device-wiz)
    install(FILES ${PROJECT_SOURCE_DIR}/wizard/resources/ostrimdevicewiz.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME org.ostrim.OstrimDeviceWiz.svg COMPONENT ostrim-device-wiz)
endif()

set(CPACK_PACKAGE_NAME kavrel-ostrim)
set(CPACK_PACKAGE_VENDOR "Kavrel Ostrim tools")
set(CPACK_PACKAGE_CONTACT "Kavrel Ostrim tools <tools@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# addpctl uses libaddp.so.1 of its own package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/addp)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_COMPONENTS_ALL libaddp libaddp-dev kavrel-tools)
if(KAVREL_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL kavrel-manager ostrim-device-wiz)
endif()

set(CPACK_DEBIAN_KAVREL-MANAGER_PACKAGE_NAME kavrel-manager)
set(CPACK_DEBIAN_KAVREL-MANAGER_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_KAVREL-MANAGER_DESCRIPTION "Console for Kavrel I/O modules\n Watches the five inputs of one module at a time as lamps and switches its\n five outputs; keeps a list of up to 50 modules.")
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_PACKAGE_NAME ostrim-device-wiz)
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_PACKAGE_SECTION net)
set(CPACK_COMPONENT_OSTRIM-DEVICE-WIZ_DESCRIPTION "Set-up wizard for Ostrim device servers\n Finds device servers on the local network and sets DHCP or a fixed IP\n address on one of them.")
set(CPACK_DEBIAN_KAVREL-TOOLS_PACKAGE_NAME kavrel-tools)
set(CPACK_DEBIAN_KAVREL-TOOLS_PACKAGE_DEPENDS "libaddp1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_KAVREL-TOOLS_DESCRIPTION "Command-line clients for Kavrel modules and Ostrim device servers\n kavrelctl reads and switches a module; addpctl finds and configures\n device servers; kavrel-sim simulates a module on loopback.")
set(CPACK_DEBIAN_LIBADDP_PACKAGE_NAME libaddp1)
set(CPACK_DEBIAN_LIBADDP_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBADDP_DESCRIPTION "ADDP discovery client library\n Finds device servers on the local network by UDP multicast and changes\n their network settings.")
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_NAME libaddp-dev)
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_DEPENDS "libaddp1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBADDP-DEV_DESCRIPTION "ADDP discovery client library: development files\n The C header addp.h, the static library, a pkg-config file and a CMake\n package (find_package(addp), target addp::addp).")
include(CPack)
