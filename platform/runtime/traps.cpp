// What the libraries and the compiler expect of an operating system that the firmware does
// not have. Calls that must never happen here (files, mmap, Brotli, exceptions) stop the
// machine with a line on the debug console; diagnostics on the standard streams go nowhere.
#include "debug_console.h"
#include "runtime/cpu.h"

#include <cstddef>

[[noreturn]] void RuntimeTrap(const char* reason)
{
    CpuDisableInterrupts();
    size_t length = 0;
    while (reason[length] != '\0') {
        ++length;
    }
    DebugConsoleLine("runtime: fatal: ");
    DebugConsoleLine(std::string_view(reason, length));
    for (;;) {
        asm volatile("cli; hlt");
    }
}

extern "C" {

[[noreturn]] void RuntimeTrapC(const char* reason)
{
    RuntimeTrap(reason);
}

[[noreturn]] void abort() noexcept
{
    RuntimeTrap("abort");
}
[[noreturn]] void __stack_chk_fail()
{
    RuntimeTrap("stack smashing detected");
}
[[noreturn]] void __cxa_pure_virtual()
{
    RuntimeTrap("pure virtual call");
}
[[noreturn]] void _Unwind_Resume(void*)
{
    RuntimeTrap("exception unwinding");
}
[[noreturn]] int __gxx_personality_v0()
{
    RuntimeTrap("exception personality");
}

// Static destructors never run: an image stays until the machine resets, or is unloaded with
// its pool blocks.
void* __dso_handle __attribute__((visibility("hidden"))) = &__dso_handle;
int __cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}
int atexit(void (*)()) noexcept
{
    return 0;
}

// AGG is built with RTTI: its type descriptors point at these vtables, which nothing calls.
void* _ZTVN10__cxxabiv117__class_type_infoE[4] = {};
void* _ZTVN10__cxxabiv120__si_class_type_infoE[4] = {};

} // extern "C"

// libstdc++'s headers throw through these; without exceptions they stop the machine.
namespace std {
[[noreturn]] void __throw_bad_alloc()
{
    RuntimeTrap("std::bad_alloc");
}
[[noreturn]] void __throw_bad_array_new_length()
{
    RuntimeTrap("std::bad_array_new_length");
}
[[noreturn]] void __throw_length_error(const char*)
{
    RuntimeTrap("std::length_error");
}
[[noreturn]] void __throw_logic_error(const char*)
{
    RuntimeTrap("std::logic_error");
}
[[noreturn]] void __throw_out_of_range(const char*)
{
    RuntimeTrap("std::out_of_range");
}
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...)
{
    RuntimeTrap("std::out_of_range");
}
[[noreturn]] void __throw_invalid_argument(const char*)
{
    RuntimeTrap("std::invalid_argument");
}
[[noreturn]] void __throw_bad_function_call()
{
    RuntimeTrap("std::bad_function_call");
}
[[noreturn]] void __throw_bad_optional_access()
{
    RuntimeTrap("std::bad_optional_access");
}
[[noreturn]] void __throw_bad_variant_access(const char*)
{
    RuntimeTrap("std::bad_variant_access");
}
} // namespace std
