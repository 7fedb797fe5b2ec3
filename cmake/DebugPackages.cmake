# Run by CPack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# mends the -dbgsym packages CPack makes beside each package, which
#  - list the staging directory's absolute paths in their md5sums, so that
#    dpkg --verify fails on every file;
#  - have no /usr/share/doc: as the archive's debug packages do, each gets a
#    link to the documentation (copyright, changelog) of the package it serves,
#    which it depends on;
#  - hold the debug files executable, which they are not.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.ddeb$")
        continue()
    endif()
    get_filename_component(name ${package} NAME)
    set(root ${CPACK_TOPLEVEL_DIRECTORY}/mended/${name})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/mended)
    execute_process(COMMAND dpkg-deb -R ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)

    file(STRINGS ${root}/DEBIAN/control served REGEX "^Package: ")
    string(REGEX REPLACE "^Package: (.*)-dbgsym$" "\\1" served "${served}")
    file(MAKE_DIRECTORY ${root}/usr/share/doc)
    file(CREATE_LINK ${served} ${root}/usr/share/doc/${served}-dbgsym SYMBOLIC)

    file(GLOB_RECURSE debug_files LIST_DIRECTORIES false RELATIVE ${root} ${root}/usr/*)
    set(sums "")
    foreach(file IN LISTS debug_files)
        if(IS_SYMLINK ${root}/${file})
            continue()
        endif()
        file(CHMOD ${root}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 ${root}/${file} sum)
        string(APPEND sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE ${root}/DEBIAN/md5sums "${sums}")

    execute_process(COMMAND dpkg-deb --root-owner-group --build ${root} ${package}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
