# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all): stack protector, format checks, fortified libc calls, and a
# read-only relocation table bound at start-up. Position-independent code is
# on for every target already (CMAKE_POSITION_INDEPENDENT_CODE).
option(KAVREL_HARDENING "Build with the compiler and linker hardening flags of Debian packages" ON)

if(KAVREL_HARDENING AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    # glibc's checked functions need the optimiser (a Debug build would only
    # get a warning from <features.h>), and they hide calls from the
    # sanitizers' interceptors.
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    endif()
    add_link_options("LINKER:-z,relro" "LINKER:-z,now")
endif()
