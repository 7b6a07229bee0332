// nubo/src/scan.h: the tokenizer's byte scanners, for both its state machine and its fast lane:
// the first byte of a set, sixteen bytes at a time where SSE2 is there and one at a time for the
// rest, and the short copies and compares that the same 16-byte moves make cheap.
#ifndef NUBO_SCAN_H
#define NUBO_SCAN_H

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nubo::scan {

// The bytes that end a scan, as a table: for the state machine's short runs of names and
// unquoted values, and for the one-byte tests beside them.
struct Stops {
    bool stop[256];
};

constexpr bool is_stop(const Stops& stops, char b)
{
    return stops.stop[static_cast<unsigned char>(b)];
}

// A set of bytes known when compiling, for the vector scanners: `Bytes<'<', '&'>{}`. Each
// byte costs one compare per block.
template <char... set>
struct Bytes {
};

// Whether `b` is one of `set`.
template <char... set>
[[gnu::always_inline]] inline bool is_one_of(char b, Bytes<set...>)
{
    return ((b == set) || ...);
}

// The table of the control bytes, U+0020 and below, and `extra`.
template <char... extra>
constexpr Stops control_or_table(Bytes<extra...>)
{
    Stops s{};
    for (int c = 0; c <= 0x20; ++c)
        s.stop[c] = true;
    ((s.stop[static_cast<unsigned char>(extra)] = true), ...);
    return s;
}

// Whether `b` is a control byte, U+0020 or below, or one of `extra`: one look-up in a table
// made when compiling, cheaper than a compare per byte of the set.
template <char... extra>
[[gnu::always_inline]] inline bool is_control_or(char b, Bytes<extra...>)
{
    static constexpr Stops kTable = control_or_table(Bytes<extra...>{});
    return is_stop(kTable, b);
}

#ifdef __SSE2__
[[gnu::always_inline]] inline __m128i load(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

[[gnu::always_inline]] inline void store(char* p, __m128i x)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

// The lanes of `x` that hold one of `set`.
template <char... set>
[[gnu::always_inline]] inline __m128i match(__m128i x, Bytes<set...>)
{
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(set)))), ...);
    return hit;
}

// The lanes of `x` that hold a control byte, U+0020 or below, or one of `extra`.
template <char... extra>
[[gnu::always_inline]] inline __m128i match_control_or(__m128i x, Bytes<extra...> set)
{
    const __m128i space = _mm_set1_epi8(0x20);
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), match(x, set));
}

[[gnu::always_inline]] inline unsigned first(int mask)
{
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
}
#endif

// The first byte at or after `i` within [i, len) that is one of `set`; len when there is none.
template <char... bytes>
[[gnu::always_inline]] inline size_t find(const char* in, size_t i, size_t len,
                                          Bytes<bytes...> set)
{
#ifdef __SSE2__
    for (; i + 16 <= len; i += 16) {
        if (int mask = _mm_movemask_epi8(match(load(in + i), set)))
            return i + first(mask);
    }
#endif
    while (i < len && !is_one_of(in[i], set))
        ++i;
    return i;
}

// The first byte at or after `i` within [i, len) that is a control byte, U+0020 or below, or
// one of `extra`; len when there is none.
template <char... bytes>
[[gnu::always_inline]] inline size_t find_control_or(const char* in, size_t i, size_t len,
                                                     Bytes<bytes...> extra)
{
#ifdef __SSE2__
    for (; i + 16 <= len; i += 16) {
        if (int mask = _mm_movemask_epi8(match_control_or(load(in + i), extra)))
            return i + first(mask);
    }
#endif
    while (i < len && !is_control_or(in[i], extra))
        ++i;
    return i;
}

// The first byte at or after `i` within [i, len) that `stops` stops at; len when there is none.
[[gnu::always_inline]] inline size_t find_stop(const char* in, size_t i, size_t len,
                                               const Stops& stops)
{
    while (i < len && !is_stop(stops, in[i]))
        ++i;
    return i;
}

// As find(), and appends the bytes passed over to `out` (a Buffer: room() leaves sixteen
// bytes to spare, so each block goes in as it is scanned and the text costs a single pass).
template <char... bytes, class Out>
[[gnu::always_inline]] inline size_t copy_until(const char* in, size_t i, size_t len,
                                                Bytes<bytes...> set, Out* out)
{
#ifdef __SSE2__
    for (; i + 16 <= len; i += 16) {
        __m128i x = load(in + i);
        store(out->room(0), x);
        if (int mask = _mm_movemask_epi8(match(x, set))) {
            unsigned n = first(mask);
            out->commit(n);
            return i + n;
        }
        out->commit(16);
    }
#endif
    size_t from = i;
    while (i < len && !is_one_of(in[i], set))
        ++i;
    out->append(in + from, i - from);
    return i;
}

// As find_control_or(), and appends the bytes passed over to `out` (a Buffer), ASCII
// upper alpha lowered: scanned, lowered and stored sixteen bytes at a time.
template <char... bytes, class Out>
[[gnu::always_inline]] inline size_t copy_lower_until_control_or(const char* in, size_t i,
                                                                 size_t len,
                                                                 Bytes<bytes...> extra, Out* out)
{
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 16 <= len; i += 16) {
        __m128i x = load(in + i);
        __m128i stop = match_control_or(x, extra);
        // "A" to "Z" moved to the bottom of the signed range, where one compare finds them.
        __m128i t = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
        __m128i upper = _mm_cmplt_epi8(t, _mm_set1_epi8(static_cast<char>(0x80 + 26)));
        store(out->room(0), _mm_or_si128(x, _mm_and_si128(upper, space)));
        if (int mask = _mm_movemask_epi8(stop)) {
            unsigned n = first(mask);
            out->commit(n);
            return i + n;
        }
        out->commit(16);
    }
#endif
    size_t from = i;
    while (i < len && !is_control_or(in[i], extra))
        ++i;
    char* dst = out->room(i - from);
    for (size_t k = from; k < i; ++k) {         // branch-free: names are short
        unsigned char b = static_cast<unsigned char>(in[k]);
        *dst++ = static_cast<char>(b + ((static_cast<unsigned char>(b - 'A') < 26) << 5));
    }
    out->commit(i - from);
    return i;
}

// Whether the first n (at most 16) bytes of a and b are the same; both have sixteen readable
// bytes.
[[gnu::always_inline]] inline bool same_prefix(const char* a, const char* b, size_t n)
{
#ifdef __SSE2__
    unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a), load(b))));
    return (~same & ((1u << n) - 1)) == 0;      // the bytes past n do not count
#else
    return std::memcmp(a, b, n) == 0;
#endif
}

// Appends n bytes from src to `out` (a Buffer), sixteen at a time where the input (which ends
// at src_end) has them; the buffer has room for the overshoot of the last move.
template <class Out>
inline void append_short(Out* out, const char* src, size_t n,
                         [[maybe_unused]] const char* src_end)
{
    char* dst = out->room(n);
#ifdef __SSE2__
    size_t whole = (n + 15) & ~size_t(15);
    if (whole <= 64 && static_cast<size_t>(src_end - src) >= whole) {
        for (size_t i = 0; i < whole; i += 16)
            store(dst + i, load(src + i));
        out->commit(n);
        return;
    }
#endif
    std::memcpy(dst, src, n);
    out->commit(n);
}

}  // namespace nubo::scan

#endif
