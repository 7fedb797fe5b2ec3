# Installation of everything, and the Debian packages CPack makes of it:
#   kavrel-manager      KavrelManager, its launcher, menu entry, icons, metainfo
#   ostrim-device-wiz   OstrimDeviceWiz, menu entry, icons, metainfo
#   kavrel-tools        kavrelctl, addpctl and the simulators kavrel-sim, addp-sim
#   libaddp1            libaddp.so.1
#   libaddp-dev         addp.h, libaddp.so, libaddp.a, addp.pc, CMake package,
#                       the manual's section 3 (man 3 addp)
# and, beside each, a -dbgsym package with the debug symbols stripped from it.
# Every package carries the copyright file, the changelog and the manual pages
# of its programs.
include(CMakePackageConfigHelpers)

# What the packager sets; the defaults are placeholders that pass the archive's
# checks (example.org never receives mail).
set(KAVREL_PACKAGE_MAINTAINER "Kavrel Ostrim Maintainers <maintainers@kavrel-ostrim.example.org>"
    CACHE STRING "Maintainer field of the packages and of the changelog")
set(KAVREL_HOMEPAGE_URL "https://kavrel-ostrim.example.org/"
    CACHE STRING "Home page of the packages and of the AppStream metainfo")
set(KAVREL_SCREENSHOT_BASE_URL "https://kavrel-ostrim.example.org/screenshots/${PROJECT_VERSION}"
    CACHE STRING "Where docs/screenshots/*.png are published: the metainfo's screenshots are this URL plus the file name")
set(KAVREL_DEVELOPER_NAME "The Kavrel Ostrim developers"
    CACHE STRING "Developer named in the AppStream metainfo")

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated}/man)

# The changelog states the release of every version; its newest entry must be
# this one's, and gives the release date to the manual pages and the metainfo.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^kavrel-ostrim \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog.in: the newest entry is not version ${PROJECT_VERSION}: "
                        "add one for it")
endif()
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(day ${CMAKE_MATCH_1})
        set(month_name ${CMAKE_MATCH_2})
        set(year ${CMAKE_MATCH_3})
        break()
    endif()
endforeach()
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${month_name}" month)
math(EXPR month "${month} + 1")
if(month LESS 10)
    set(month "0${month}")
endif()
if(day LESS 10)
    set(day "0${day}")
endif()
set(KAVREL_RELEASE_DATE "${year}-${month}-${day}")

# gzip -9n: the archive's compression, with no time stamp in the file.
function(kavrel_gzip input output)
    execute_process(COMMAND gzip -9nc ${input} OUTPUT_FILE ${output} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${input} failed")
    endif()
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${generated}/changelog @ONLY)
kavrel_gzip(${generated}/changelog ${generated}/changelog.gz)

# kavrel_package_docs(COMPONENT PACKAGE): copyright file and changelog.
function(kavrel_package_docs component package)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${generated}/changelog.gz
        DESTINATION ${doc_dir}/${package} COMPONENT ${component})
endfunction()

# kavrel_man_page(COMPONENT PAGE [ALIAS...]): packaging/man/PAGE.in, with
# version and date filled in, as PAGE.gz in its section's folder; PAGE ends in
# its section (addp.3), or is a program's name and section 1 (addpctl). Each
# ALIAS is a name in the same section that links to it.
function(kavrel_man_page component page)
    if(NOT page MATCHES "\\.[1-8]$")
        set(page ${page}.1)
    endif()
    string(REGEX MATCH "[1-8]$" section ${page})
    set(dir ${CMAKE_INSTALL_MANDIR}/man${section})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}.in ${generated}/man/${page} @ONLY)
    kavrel_gzip(${generated}/man/${page} ${generated}/man/${page}.gz)
    install(FILES ${generated}/man/${page}.gz DESTINATION ${dir} COMPONENT ${component})
    foreach(alias IN LISTS ARGN)
        file(CREATE_LINK ${page}.gz ${generated}/man/${alias}.${section}.gz SYMBOLIC)
        install(FILES ${generated}/man/${alias}.${section}.gz DESTINATION ${dir}
            COMPONENT ${component})
    endforeach()
endfunction()

# --- The discovery library ---------------------------------------------------
set(addp_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/addp)
set_target_properties(addp_shared PROPERTIES EXPORT_NAME addp)
# Both are libaddp: -laddp takes the shared one, a static link the archive.
set_target_properties(addp_static PROPERTIES OUTPUT_NAME addp)
install(TARGETS addp_shared EXPORT addpTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libaddp NAMELINK_COMPONENT libaddp-dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libaddp)
install(TARGETS addp_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libaddp-dev)
# Without its debug information, as the archive ships static libraries: the
# program linked with it carries its own.
if(CMAKE_STRIP)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
        --remove-section=.note --enable-deterministic-archives
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:addp_static>\"
        COMMAND_ERROR_IS_FATAL ANY)" COMPONENT libaddp-dev)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/addp/include/addp.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT libaddp-dev)
install(EXPORT addpTargets NAMESPACE addp:: DESTINATION ${addp_cmake_dir} COMPONENT libaddp-dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/addpConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/addpConfig.cmake INSTALL_DESTINATION ${addp_cmake_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/addpConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/addpConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/addpConfigVersion.cmake
    DESTINATION ${addp_cmake_dir} COMPONENT libaddp-dev)
# addp.pc names the prefix it is installed under, so that pkg-config prints
# plain paths (none at all for /usr). It is written at install time: the
# packages install under /usr, "cmake --install --prefix" anywhere.
install(CODE "
    set(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/addp.pc.in\" \"${generated}/addp.pc\" @ONLY)
    " COMPONENT libaddp-dev)
install(FILES ${generated}/addp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT libaddp-dev)
kavrel_package_docs(libaddp libaddp1)
kavrel_package_docs(libaddp-dev libaddp-dev)
# The C interface in section 3: an overview, and the functions in groups,
# each function's own name a link to its group's page.
kavrel_man_page(libaddp-dev addp.3)
kavrel_man_page(libaddp-dev ADDPOpen.3 ADDPClose)
kavrel_man_page(libaddp-dev ADDPGetLastError.3 ADDPGetLastErrorMessage)
kavrel_man_page(libaddp-dev ADDPStartSyncSearch.3 ADDPStartSyncSearchEx)
kavrel_man_page(libaddp-dev ADDPStartAsyncSearchCallback.3 ADDPStartAsyncSearchMessage
    ADDPStartAsyncSearchEvent ADDPStopSearch ADDPAttachWindow ADDPDetachWindow)
kavrel_man_page(libaddp-dev ADDPGetSearchResults.3 ADDPGetSearchResultCount)
kavrel_man_page(libaddp-dev ADDPGetDeviceInfo.3)
kavrel_man_page(libaddp-dev ADDPRebootDevice.3 ADDPSetNetwork ADDPSetDHCP)

# --- Command-line tools --------------------------------------------------------
install(TARGETS addp-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kavrel-tools)
foreach(program kavrelctl addpctl kavrel-sim addp-sim)
    kavrel_man_page(kavrel-tools ${program})
endforeach()
if(TARGET kavrel-bridge)
    kavrel_man_page(kavrel-tools kavrel-bridge)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/kavrelctl
              ${PROJECT_SOURCE_DIR}/packaging/bash-completion/addpctl
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT kavrel-tools)
kavrel_package_docs(kavrel-tools kavrel-tools)
# The simulators and the programs print the project's version.
foreach(program kavrel-sim addp-sim)
    target_compile_definitions(${program} PRIVATE KAVREL_VERSION="${PROJECT_VERSION}")
endforeach()

# --- The two programs ------------------------------------------------------------
# kavrel_desktop_program(COMPONENT ID SVG): menu entry, metainfo and icons of
# the program whose desktop id is ID.
function(kavrel_desktop_program component id svg)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/${id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT ${component})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${id}.metainfo.xml.in ${generated}/${id}.metainfo.xml @ONLY)
    install(FILES ${generated}/${id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT ${component})
    set(icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
    install(FILES ${svg} DESTINATION ${icons}/scalable/apps RENAME ${id}.svg COMPONENT ${component})
    foreach(size 48 64 128)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${id}-${size}.png
            DESTINATION ${icons}/${size}x${size}/apps RENAME ${id}.png COMPONENT ${component})
    endforeach()
endfunction()

if(KAVREL_BUILD_GUI)
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/manager/resources/kavrel-manager
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kavrel-manager)
    kavrel_desktop_program(kavrel-manager org.kavrel.kavrelmanager
        ${PROJECT_SOURCE_DIR}/manager/resources/kavrelmanager.svg)
    kavrel_man_page(kavrel-manager KavrelManager kavrel-manager)
    kavrel_package_docs(kavrel-manager kavrel-manager)

    kavrel_desktop_program(ostrim-device-wiz org.ostrim.ostrimdevicewiz
        ${PROJECT_SOURCE_DIR}/wizard/resources/ostrimdevicewiz.svg)
    kavrel_man_page(ostrim-device-wiz OstrimDeviceWiz)
    kavrel_package_docs(ostrim-device-wiz ostrim-device-wiz)

    foreach(program KavrelManager OstrimDeviceWiz)
        target_compile_definitions(${program} PRIVATE KAVREL_VERSION="${PROJECT_VERSION}")
    endforeach()
endif()

# --- The packages ------------------------------------------------------------------
set(CPACK_PACKAGE_NAME kavrel-ostrim)
set(CPACK_PACKAGE_VENDOR "Kavrel Ostrim tools")
set(CPACK_PACKAGE_CONTACT ${KAVREL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Empty: each package's description starts with a summary of its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KAVREL_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Stripped programs and library; their debug symbols go to <package>-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebugPackages.cmake)
# addpctl uses libaddp.so.1 of its own package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/addp)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_COMPONENTS_ALL libaddp libaddp-dev kavrel-tools)
if(KAVREL_BUILD_GUI)
    list(APPEND CPACK_COMPONENTS_ALL kavrel-manager ostrim-device-wiz)
endif()

# The Italian interface takes Qt's own Italian texts (the standard buttons and
# boxes) from qt6-translations-l10n, and the dialogs are laid out for DejaVu Sans.
set(gui_depends "qt6-translations-l10n, fonts-dejavu-core")

set(CPACK_DEBIAN_KAVREL-MANAGER_PACKAGE_NAME kavrel-manager)
set(CPACK_DEBIAN_KAVREL-MANAGER_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_KAVREL-MANAGER_PACKAGE_DEPENDS ${gui_depends})
set(CPACK_DEBIAN_KAVREL-MANAGER_DESCRIPTION "console for Kavrel I/O modules
Watches the five inputs of one Kavrel I/O module at a time as lamps and
switches its five outputs; keeps a list of up to 50 modules. The user
interface is in Italian.")
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_PACKAGE_NAME ostrim-device-wiz)
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_PACKAGE_SECTION net)
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_PACKAGE_DEPENDS ${gui_depends})
set(CPACK_DEBIAN_OSTRIM-DEVICE-WIZ_DESCRIPTION "set-up wizard for Ostrim device servers
Finds device servers on the local network and sets DHCP or a fixed IP
address on one of them. The user interface is in Italian.")
set(CPACK_DEBIAN_KAVREL-TOOLS_PACKAGE_NAME kavrel-tools)
set(CPACK_DEBIAN_KAVREL-TOOLS_PACKAGE_DEPENDS "libaddp1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_KAVREL-TOOLS_DESCRIPTION "command-line clients and simulators for Kavrel and Ostrim devices
kavrelctl reads and switches a Kavrel module; kavrel-bridge keeps the
modules of a list on an MQTT broker (a systemd user unit, not enabled);
addpctl finds and configures Ostrim device servers, one or from a CSV plan.
kavrel-sim and addp-sim simulate the devices for tests and demonstrations,
on loopback only.")
set(CPACK_DEBIAN_LIBADDP_PACKAGE_NAME libaddp1)
set(CPACK_DEBIAN_LIBADDP_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBADDP_DESCRIPTION "ADDP discovery client library
Finds device servers on the local network by UDP multicast and changes
their network settings.")
# A shlibs file (for the one package holding a shared library), so that
# dpkg-shlibdeps gives a program linked with libaddp.so.1 its dependency on
# libaddp1, at least this version; and a symbols file, which dpkg-shlibdeps
# prefers: each exported function with the version that brought it, so that
# a program needs no newer library than the functions it calls. The symbols
# file is made from addp/exports.txt, where each function's line names the
# version it came with (a test compares the file with the library's exports).
include(AddpExports)
addp_write_exports(debian-symbols ${PROJECT_BINARY_DIR}/packaging/libaddp1/symbols)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The ldconfig trigger instead of maintainer scripts. CPack writes a postinst
# and a postrm calling ldconfig for any package with a library under /usr/lib
# unless the package brings its own: naming them turns that off, and as the
# files do not exist, the package has none.
set(CPACK_DEBIAN_LIBADDP_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/libaddp1/triggers
    ${PROJECT_BINARY_DIR}/packaging/libaddp1/symbols
    ${PROJECT_SOURCE_DIR}/packaging/libaddp1/none/postinst
    ${PROJECT_SOURCE_DIR}/packaging/libaddp1/none/postrm)
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_NAME libaddp-dev)
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBADDP-DEV_PACKAGE_DEPENDS "libaddp1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBADDP-DEV_DESCRIPTION "ADDP discovery client library - development files
The C header addp.h, the static library, a pkg-config file, a CMake
package (find_package(addp), target addp::addp) and the manual pages of
the functions (man 3 addp).")
include(CPack)
