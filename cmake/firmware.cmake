# firmware build: defined by the firmware toolchain step
function(vexa_add_efi_image)
endfunction()
