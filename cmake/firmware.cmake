# Firmware build: freestanding x86-64 code, linked as a static PIE and converted to PE32+.
#
#   vexa_add_efi_image(NAME n SUBSYSTEM driver|app SOURCES ... DEPS ... [HII_PACKAGE file] [OUTPUT_DIR dir])
#       builds <OUTPUT_DIR or build/firmware>/<n>.efi. The image's sources define ImageMain
#       (platform/image_main.h); the runtime's entry calls it. With HII_PACKAGE the image gets a
#       resource section of type "HII" holding that package list, and the firmware installs the
#       package-list protocol on the image handle.

# The distribution libraries use the red zone, our code must not: the firmware's interrupts
# land on the stack below %rsp (see platform/library_call_guard.h).
set(VEXA_FIRMWARE_FLAGS
    -O2 -fPIE -mno-red-zone -fno-stack-protector -ffunction-sections -fdata-sections -fvisibility=hidden
    -fno-asynchronous-unwind-tables -fno-plt -fno-math-errno)
add_compile_options(${VEXA_FIRMWARE_FLAGS}
                    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics>")

set(VEXA_ELF2PE ${CMAKE_SOURCE_DIR}/tools/elf2pe/elf2pe.py)
set(VEXA_FIRMWARE_LINK_OPTIONS -nostdlib -static-pie -Wl,--gc-sections -Wl,-z,max-page-size=0x1000
                               -Wl,--no-dynamic-linker -Wl,-e,VexaImageEntry -Wl,--build-id=none)

function(vexa_add_efi_image)
    cmake_parse_arguments(ARG "" "NAME;SUBSYSTEM;HII_PACKAGE;OUTPUT_DIR" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "vexa_add_efi_image: NAME and SOURCES are required")
    endif()
    if(ARG_SUBSYSTEM STREQUAL "driver")
        set(subsystem driver)
    elseif(ARG_SUBSYSTEM STREQUAL "app")
        set(subsystem app)
    else()
        message(FATAL_ERROR "vexa_add_efi_image(${ARG_NAME}): SUBSYSTEM must be driver or app")
    endif()
    if(NOT ARG_OUTPUT_DIR)
        set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR})
    endif()

    set(elf ${ARG_NAME}_elf)
    add_executable(${elf} ${ARG_SOURCES})
    set_target_properties(${elf} PROPERTIES OUTPUT_NAME ${ARG_NAME}.elf
                                            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_compile_options(${elf} PRIVATE ${VEXA_WARNINGS})
    target_link_options(${elf} PRIVATE ${VEXA_FIRMWARE_LINK_OPTIONS})
    # The runtime is linked last and whole-sectioned by --gc-sections; libgcc supplies the
    # compiler's own helpers (128-bit division and the like).
    target_link_libraries(${elf} PRIVATE -Wl,--start-group ${ARG_DEPS} vexa_runtime -Wl,--end-group gcc)

    set(pe ${ARG_OUTPUT_DIR}/${ARG_NAME}.efi)
    set(hii_args)
    set(hii_depends)
    if(ARG_HII_PACKAGE)
        set(hii_args --hii ${ARG_HII_PACKAGE})
        set(hii_depends ${ARG_HII_PACKAGE})
    endif()
    add_custom_command(
        OUTPUT ${pe}
        COMMAND ${VEXA_PYTHON} ${VEXA_ELF2PE} --subsystem ${subsystem} ${hii_args} $<TARGET_FILE:${elf}> ${pe}
        DEPENDS ${elf} ${VEXA_ELF2PE} ${hii_depends}
        COMMENT "PE32+ image ${ARG_NAME}.efi"
        VERBATIM)
    add_custom_target(${ARG_NAME} ALL DEPENDS ${pe})
    set_target_properties(${ARG_NAME} PROPERTIES VEXA_EFI_FILE ${pe})
endfunction()

# Fuzz targets exist in the fuzz preset only (host compiler flags, clang's libFuzzer).
function(vexa_add_fuzzer)
endfunction()
