// The operating-system side of the C library. The libraries reach these only on paths we never
// take (fonts and images from files, Brotli-compressed fonts): those stop the machine. Their
// diagnostics on the standard streams go nowhere.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Gives the libraries the symbols they link against, in two groups. Environment lookups and output
// to the standard streams return harmless fixed results, so callers carry on as if the output had
// succeeded. File, descriptor, mapping and time calls, and the Brotli decoder, go to RuntimeTrapC,
// which prints the name it is given and halts. Because that function is declared _Noreturn, those
// bodies need no return value.
_Noreturn void RuntimeTrapC(const char* reason);

// The errno macro dereferences the pointer that __errno_location returns, so this needs static
// storage. It starts at 0, and the functions here do not set it.
static int gErrno;
int* __errno_location(void)
{
    return &gErrno;
}
char* getenv(const char* name)
{
    (void)name;
    // Every variable reads as unset, so callers fall back to their defaults.
    return NULL;
}
char* strerror(int code)
{
    (void)code;
    // The same literal serves every code, and callers must not write to it.
    return "error";
}

// The streams exist only as symbols to link against. The output functions below ignore their
// stream argument, so passing NULL to them is fine.
FILE* stderr = NULL;
FILE* stdout = NULL;

// The form that fortified headers substitute for fprintf; both discard the text without reading
// the variable arguments.
int __fprintf_chk(FILE* stream, int flag, const char* format, ...)
{
    (void)stream;
    (void)flag;
    (void)format;
    return 0;
}
int fprintf(FILE* restrict stream, const char* restrict format, ...)
{
    (void)stream;
    (void)format;
    return 0;
}
int fputc(int c, FILE* stream)
{
    (void)stream;
    // Returning the character signals success, where EOF would signal an error.
    return c;
}
int fputs(const char* restrict text, FILE* restrict stream)
{
    (void)text;
    (void)stream;
    return 0;
}
size_t fwrite(const void* restrict data, size_t size, size_t count, FILE* restrict stream)
{
    (void)data;
    (void)size;
    (void)stream;
    // Reports every item as written, since a smaller count would look like a write error.
    return count;
}
int fflush(FILE* stream)
{
    (void)stream;
    return 0;
}
int ferror(FILE* stream)
{
    (void)stream;
    return 0;
}

FILE* fopen(const char* restrict path, const char* restrict mode)
{
    (void)path;
    (void)mode;
    // Stops here instead of returning NULL, so the caller's own handling of a missing file is not
    // reached.
    RuntimeTrapC("fopen");
}
int fclose(FILE* stream)
{
    (void)stream;
    RuntimeTrapC("fclose");
}
size_t fread(void* restrict data, size_t size, size_t count, FILE* restrict stream)
{
    (void)data;
    (void)size;
    (void)count;
    (void)stream;
    RuntimeTrapC("fread");
}
int fseek(FILE* stream, long offset, int whence)
{
    (void)stream;
    (void)offset;
    (void)whence;
    RuntimeTrapC("fseek");
}
long ftell(FILE* stream)
{
    (void)stream;
    RuntimeTrapC("ftell");
}
int remove(const char* path)
{
    (void)path;
    RuntimeTrapC("remove");
}
int open(const char* path, int flags, ...)
{
    (void)path;
    (void)flags;
    RuntimeTrapC("open");
}
int close(int fd)
{
    (void)fd;
    RuntimeTrapC("close");
}
ssize_t read(int fd, void* data, size_t size)
{
    (void)fd;
    (void)data;
    (void)size;
    RuntimeTrapC("read");
}
// Unlike fwrite, output through a descriptor stops the machine.
ssize_t write(int fd, const void* data, size_t size)
{
    (void)fd;
    (void)data;
    (void)size;
    RuntimeTrapC("write");
}
off64_t lseek64(int fd, off64_t offset, int whence)
{
    (void)fd;
    (void)offset;
    (void)whence;
    RuntimeTrapC("lseek64");
}
int fstat(int fd, struct stat* status)
{
    (void)fd;
    (void)status;
    RuntimeTrapC("fstat");
}
int fcntl(int fd, int command, ...)
{
    (void)fd;
    (void)command;
    RuntimeTrapC("fcntl");
}
void* mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset)
{
    (void)address;
    (void)size;
    (void)protection;
    (void)flags;
    (void)fd;
    (void)offset;
    RuntimeTrapC("mmap");
}
int munmap(void* address, size_t size)
{
    (void)address;
    (void)size;
    RuntimeTrapC("munmap");
}
struct tm* gmtime(const time_t* time)
{
    (void)time;
    RuntimeTrapC("gmtime");
}

// FreeType's decoder for WOFF2 fonts; ours are plain TrueType.
int BrotliDecoderDecompress(size_t encodedSize, const unsigned char* encoded, size_t* decodedSize,
                            unsigned char* decoded)
{
    (void)encodedSize;
    (void)encoded;
    (void)decodedSize;
    (void)decoded;
    RuntimeTrapC("Brotli-compressed font");
}
