// The few C library functions the compiler calls on its own (copies and
// fills of structures, the byte scans of the core). Compiled without the
// built-in forms, so that no loop here turns into a call of itself.
#include <stddef.h>

extern "C" {

// By the string instructions, which take about a cycle a byte where a
// loop takes five (DS = ES, the direction flag clear).
void* memcpy(void* to, const void* from, size_t count) {
    void* out = to;
    asm volatile("rep movsb" : "+D"(out), "+S"(from), "+c"(count) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, size_t count) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    if (out <= in || out >= in + count) return memcpy(to, from, count);
    while (count-- > 0) out[count] = in[count];
    return to;
}

void* memset(void* to, int byte, size_t count) {
    void* out = to;
    asm volatile("rep stosb" : "+D"(out), "+c"(count) : "a"(byte) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, size_t count) {
    if (count == 0) return 0;
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    bool same;
    asm("repe cmpsb" : "=@ccz"(same), "+S"(x), "+D"(y), "+c"(count) : : "memory");
    return same ? 0 : x[-1] < y[-1] ? -1 : 1;
}

void* memchr(const void* from, int byte, size_t count) {
    if (count == 0) return nullptr;
    const auto* in = static_cast<const unsigned char*>(from);
    bool found;
    asm("repne scasb" : "=@ccz"(found), "+D"(in), "+c"(count) : "a"(byte) : "memory");
    return found ? const_cast<unsigned char*>(in - 1) : nullptr;
}

size_t strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// The 64-bit helpers that 386 code needs from the compiler's runtime.
int __ctzdi2(unsigned long long value) {
    auto low = static_cast<unsigned>(value);
    return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<unsigned>(value >> 32));
}

int __clzdi2(unsigned long long value) {
    auto high = static_cast<unsigned>(value >> 32);
    return high != 0 ? __builtin_clz(high) : 32 + __builtin_clz(static_cast<unsigned>(value));
}

namespace {

// Long division, one bit at a time; rare and off every hot path.
unsigned long long Divide(unsigned long long dividend, unsigned long long divisor,
                          unsigned long long* remainder) {
    unsigned long long quotient = 0, rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = rest << 1 | (dividend >> bit & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= 1ull << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

unsigned long long Magnitude(long long value) {
    return value < 0 ? 0 - static_cast<unsigned long long>(value)
                     : static_cast<unsigned long long>(value);
}

}  // namespace

unsigned long long __udivdi3(unsigned long long a, unsigned long long b) {
    unsigned long long rest;
    return Divide(a, b, &rest);
}

unsigned long long __umoddi3(unsigned long long a, unsigned long long b) {
    unsigned long long rest;
    Divide(a, b, &rest);
    return rest;
}

long long __divdi3(long long a, long long b) {
    unsigned long long rest;
    unsigned long long quotient = Divide(Magnitude(a), Magnitude(b), &rest);
    return static_cast<long long>((a < 0) != (b < 0) ? 0 - quotient : quotient);
}

long long __moddi3(long long a, long long b) {
    unsigned long long rest;
    Divide(Magnitude(a), Magnitude(b), &rest);
    return static_cast<long long>(a < 0 ? 0 - rest : rest);
}

// Nothing is ever allocated or deleted; these only complete the language's runtime.
void __cxa_pure_virtual() {
    for (;;) {
    }
}

}  // extern "C"

void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
