// The string and memory functions of the C library that the distribution libraries and the
// compiler call. Built freestanding, so that the compiler cannot turn these loops back into
// calls to themselves.
#include <stddef.h>
#include <stdint.h>

// Supplies the memory and string primitives, a heap sort and number parsing, none of which
// allocates or keeps state between calls. Larger functions rest on smaller ones: strcat uses
// strlen and strcpy, strstr uses strncmp, and atoi, atol and the exponent in strtod go through
// strtol. memcpy moves eight bytes at a time and the last zero to seven singly, from low addresses
// to high, and memmove depends on that order. The fortified forms compare sizes first and stop the
// machine through RuntimeTrapC.
void* memcpy(void* restrict destination, const void* restrict source, size_t size)
{
    unsigned char* d = destination;
    const unsigned char* s = source;
    while (size >= sizeof(uint64_t)) {
        uint64_t word;
        __builtin_memcpy(&word, s, sizeof word); // a single unaligned move, not a call
        __builtin_memcpy(d, &word, sizeof word);
        d += sizeof word;
        s += sizeof word;
        size -= sizeof word;
    }
    while (size-- > 0) {
        *d++ = *s++;
    }
    return destination;
}

void* memmove(void* destination, const void* source, size_t size)
{
    unsigned char* d = destination;
    const unsigned char* s = source;
    if (d == s || size == 0) {
        return destination;
    }
    // With the destination below the source, memcpy's upward order works even when they overlap:
    // each word is loaded before it is stored, and the store touches only source bytes already
    // read.
    if (d < s || d >= s + size) {
        return memcpy(destination, source, size);
    }
    // The destination starts inside the source, so the copy runs from the last byte down. With the
    // source at 0, the destination at 2 and size 4, byte 3 moves to 5 before byte 1 is written
    // over it.
    while (size-- > 0) {
        d[size] = s[size];
    }
    return destination;
}

// Only the low byte of value is stored: 0x1FF fills with 0xFF.
void* memset(void* destination, int value, size_t size)
{
    unsigned char* d = destination;
    while (size-- > 0) {
        *d++ = (unsigned char)value;
    }
    return destination;
}

int memcmp(const void* left, const void* right, size_t size)
{
    const unsigned char* a = left;
    const unsigned char* b = right;
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            // Bytes compare as unsigned, so 0x80 ranks above 0x7F whatever the signedness of char.
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void* memchr(const void* buffer, int value, size_t size)
{
    const unsigned char* p = buffer;
    for (size_t i = 0; i < size; ++i) {
        // The cast reduces value to one byte, as memset does; without it a negative value could
        // never match.
        if (p[i] == (unsigned char)value) {
            return (void*)(p + i);
        }
    }
    return NULL;
}

size_t strlen(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

size_t strnlen(const char* text, size_t limit)
{
    size_t length = 0;
    // The limit is tested first, so text[limit] is never read and the text needs no terminator
    // within the limit.
    while (length < limit && text[length] != '\0') {
        ++length;
    }
    return length;
}

int strcmp(const char* left, const char* right)
{
    const unsigned char* a = (const unsigned char*)left;
    const unsigned char* b = (const unsigned char*)right;
    // Testing one side for the terminator is enough: if only the other string ends here, the bytes
    // differ and the loop stops as well.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return (*a > *b) - (*a < *b);
}

int strncmp(const char* left, const char* right, size_t limit)
{
    const unsigned char* a = (const unsigned char*)left;
    const unsigned char* b = (const unsigned char*)right;
    for (size_t i = 0; i < limit; ++i) {
        // Equal terminators end the comparison with 0, so nothing after the end of either string
        // is read.
        if (a[i] != b[i] || a[i] == '\0') {
            return (a[i] > b[i]) - (a[i] < b[i]);
        }
    }
    return 0;
}

char* strcpy(char* restrict destination, const char* restrict source)
{
    char* d = destination;
    while ((*d++ = *source++) != '\0') {
    }
    return destination;
}

// Fills exactly size bytes: a short source is padded with zeros, while a source of size or more
// characters leaves the result without a terminator.
char* strncpy(char* restrict destination, const char* restrict source, size_t size)
{
    size_t i = 0;
    for (; i < size && source[i] != '\0'; ++i) {
        destination[i] = source[i];
    }
    for (; i < size; ++i) {
        destination[i] = '\0';
    }
    return destination;
}

char* strcat(char* restrict destination, const char* restrict source)
{
    strcpy(destination + strlen(destination), source);
    return destination;
}

char* strchr(const char* text, int c)
{
    for (;; ++text) {
        // The match is tested before the end, so searching for '\0' returns the terminator's
        // address rather than NULL.
        if (*text == (char)c) {
            return (char*)text;
        }
        if (*text == '\0') {
            return NULL;
        }
    }
}

char* strrchr(const char* text, int c)
{
    const char* found = NULL;
    for (;; ++text) {
        if (*text == (char)c) {
            found = text;
        }
        if (*text == '\0') {
            return (char*)found;
        }
    }
}

char* strstr(const char* haystack, const char* needle)
{
    const size_t length = strlen(needle);
    if (length == 0) {
        return (char*)haystack;
    }
    for (; *haystack != '\0'; ++haystack) {
        // The first-character test spares most calls. strncmp stops at the haystack's terminator,
        // so a needle longer than the remaining text does not read beyond it.
        if (*haystack == *needle && strncmp(haystack, needle, length) == 0) {
            return (char*)haystack;
        }
    }
    return NULL;
}

// Fortified forms, called by code built with _FORTIFY_SOURCE. The bound is the destination's
// size as the compiler saw it; exceeding it is a fault in the caller.
_Noreturn void RuntimeTrapC(const char* reason);

void* __memcpy_chk(void* destination, const void* source, size_t size, size_t destinationSize)
{
    // A size equal to the destination's is allowed. RuntimeTrapC does not return, so an oversized
    // copy writes nothing.
    if (size > destinationSize) {
        RuntimeTrapC("memcpy past the end of its destination");
    }
    return memcpy(destination, source, size);
}

void* __memset_chk(void* destination, int value, size_t size, size_t destinationSize)
{
    if (size > destinationSize) {
        RuntimeTrapC("memset past the end of its destination");
    }
    return memset(destination, value, size);
}

// Works bytewise because the element type, and so its alignment, is unknown here.
static void Swap(unsigned char* a, unsigned char* b, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Restores the max-heap below root, given that both child subtrees are already heaps. Items at
// count and beyond are left alone, which lets qsort keep its sorted tail there.
static void SiftDown(unsigned char* base, size_t root, size_t count, size_t size,
                     int (*compare)(const void*, const void*))
{
    for (;;) {
        // The children of node r are 2r + 1 and 2r + 2: node 1 of 5 items has children 3 and 4.
        size_t child = 2 * root + 1;
        if (child >= count) {
            return;
        }
        // Picks the larger child, so that after the swap it is not smaller than its sibling. The
        // bound check comes first because the last parent may have one child.
        if (child + 1 < count && compare(base + child * size, base + (child + 1) * size) < 0) {
            ++child;
        }
        if (compare(base + root * size, base + child * size) >= 0) {
            return;
        }
        Swap(base + root * size, base + child * size, size);
        root = child;
    }
}

// Heap sort: no recursion and no allocation, bounded time for any input order.
void qsort(void* items, size_t count, size_t size, int (*compare)(const void*, const void*))
{
    unsigned char* base = items;
    // Also keeps count - 1 below from wrapping around when count is 0.
    if (count < 2 || size == 0) {
        return;
    }
    // Builds the heap from the last parent back to the root, since the other nodes are leaves. For
    // 5 items, i takes the values 1 and 0.
    for (size_t i = count / 2; i-- > 0;) {
        SiftDown(base, i, count, size, compare);
    }
    // The root is the largest remaining item: it moves to the end, and the heap shrinks by one
    // before it is repaired. Equal items may change their relative order.
    for (size_t end = count - 1; end > 0; --end) {
        Swap(base, base + end * size, size);
        SiftDown(base, 0, end, size, compare);
    }
}

static int IsSpace(int c)
{
    // The range '\t' to '\r' covers tab, newline, vertical tab, form feed and carriage return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static int DigitValue(int c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // Larger than any base up to 36, so a character that is no digit ends the loop in strtol.
    return 99;
}

long strtol(const char* restrict text, char** restrict end, int base)
{
    const char* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    int negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hex digit follows it. "0x1F" gives 31, but "0xg" gives 0 with
    // the end at the 'x'.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    unsigned long value = 0;
    // The negative range reaches one further than the positive, so the magnitude's limit depends
    // on the sign.
    const unsigned long limit = negative ? (unsigned long)__LONG_MAX__ + 1 : (unsigned long)__LONG_MAX__;
    int any = 0;
    int overflow = 0;
    for (int digit; (digit = DigitValue(*p)) < base; ++p) {
        any = 1;
        // Tests before multiplying, so value never wraps. After an overflow the loop still
        // consumes the remaining digits, so that end points past the whole number.
        if (value > (limit - (unsigned long)digit) / (unsigned long)base) {
            overflow = 1;
        } else {
            value = value * (unsigned long)base + (unsigned long)digit;
        }
    }
    if (end != NULL) {
        *end = (char*)(any ? p : text);
    }
    if (overflow) {
        return negative ? -__LONG_MAX__ - 1 : __LONG_MAX__;
    }
    // Negating while unsigned lets the most negative long through without signed overflow.
    return negative ? (long)(0 - value) : (long)value;
}

// Decimal only, which is all the libraries parse (numbers in font and image metadata).
double strtod(const char* restrict text, char** restrict end)
{
    const char* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    double sign = 1.0;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    double value = 0.0;
    int any = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10.0 + (*p - '0');
        any = 1;
    }
    if (*p == '.') {
        // Each further digit weighs a tenth of the one before: "2.75" adds 7 * 0.1 and then 5 *
        // 0.01 to 2.
        double scale = 0.1;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            value += (*p - '0') * scale;
            scale *= 0.1;
            any = 1;
        }
    }
    if (any && (*p == 'e' || *p == 'E')) {
        const char* exponentStart = p;
        char* exponentEnd;
        long exponent = strtol(p + 1, &exponentEnd, 10);
        // strtol hands back its own start when it finds no digits. In "2em" the 'e' therefore
        // stays unread and the result is 2.
        if (exponentEnd != p + 1) {
            p = exponentEnd;
            double factor = 10.0;
            if (exponent < 0) {
                factor = 0.1;
                exponent = -exponent;
            }
            // The cap of 400 steps bounds the time that a huge exponent in the text can take.
            for (long i = 0; i < exponent && i < 400; ++i) {
                value *= factor;
            }
        } else {
            p = exponentStart;
        }
    }
    if (end != NULL) {
        *end = (char*)(any ? p : text);
    }
    return sign * value;
}

int atoi(const char* text)
{
    // Text without digits gives 0, which cannot be told from a real zero because no end pointer is
    // taken.
    return (int)strtol(text, NULL, 10);
}
long atol(const char* text)
{
    return strtol(text, NULL, 10);
}
