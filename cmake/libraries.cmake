# The one way each folder declares its library, tests and images.
#
#   vexa_add_library(NAME engine SOURCES a.cpp b.cpp DEPS vexa_platform)
#       a static library vexa_<NAME>, built for both targets.
#   vexa_add_test(NAME engine_hooks SOURCES t.cpp DEPS vexa_engine)
#       a host GoogleTest program on the simulated firmware; each test runs in its own process.
#   vexa_add_efi_image(NAME setup SUBSYSTEM driver SOURCES entry.cpp DEPS ... [HII_PACKAGE file] [OUTPUT_DIR dir])
#       a PE32+ image (firmware build only; defined in cmake/firmware.cmake).

set(VEXA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(vexa_add_library)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    if(ARG_SOURCES)
        add_library(vexa_${ARG_NAME} STATIC ${ARG_SOURCES})
        target_link_libraries(vexa_${ARG_NAME} PUBLIC ${ARG_DEPS})
        target_compile_options(vexa_${ARG_NAME} PRIVATE ${VEXA_WARNINGS})
        # Layers call each other through upcalls, so the static libraries form cycles: let the
        # linker see each one often enough to resolve them.
        set_property(TARGET vexa_${ARG_NAME} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
    else()
        add_library(vexa_${ARG_NAME} INTERFACE)
        target_link_libraries(vexa_${ARG_NAME} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform ${CMAKE_BINARY_DIR}/generated)

# The distribution libraries, for both builds: vexa_freetype, vexa_png, vexa_zlib, vexa_agg.
# The firmware build links Debian's static archives into the image; calls into them run under
# the guard of platform/library_call_guard.h.
set(VEXA_LIBRARY_DIR /usr/lib/x86_64-linux-gnu)
function(vexa_import_library name archive host_library)
    add_library(vexa_${name} INTERFACE IMPORTED GLOBAL)
    if(VEXA_FIRMWARE)
        # The runtime supplies their C library, so it must follow them on the link line.
        target_link_libraries(vexa_${name} INTERFACE ${VEXA_LIBRARY_DIR}/${archive} vexa_runtime)
    else()
        target_link_libraries(vexa_${name} INTERFACE ${host_library})
    endif()
    target_include_directories(vexa_${name} SYSTEM INTERFACE ${ARGN})
endfunction()
vexa_import_library(zlib libz.a z)
vexa_import_library(png libpng16.a png16 /usr/include/libpng16)
# FreeType is linked statically on the host too: the product starts it with only the modules it
# needs (FT_New_Library, then the TrueType, SFNT and smooth-renderer classes), and the shared
# library does not export those classes.
vexa_import_library(freetype libfreetype.a "${VEXA_LIBRARY_DIR}/libfreetype.a;brotlidec" /usr/include/freetype2)
vexa_import_library(agg libagg_pic.a ${VEXA_LIBRARY_DIR}/libagg_pic.a /usr/include/agg2)
# BearSSL checks the signatures of update images on the reference board.
vexa_import_library(bearssl libbearssl.a ${VEXA_LIBRARY_DIR}/libbearssl.a)
target_link_libraries(vexa_png INTERFACE vexa_zlib)
target_link_libraries(vexa_freetype INTERFACE vexa_png vexa_zlib)
