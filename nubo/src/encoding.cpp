// nubo/src/encoding.cpp: the Encoding Standard's encodings and labels, and Nubo_Decode.
// Every decoder is the standard's own algorithm, over its index tables (encoding_indexes.cpp);
// the input is whole, so a byte that a decoder "restores" is simply read again.
#include "encoding.h"

#include "encoding_indexes.h"
#include "nubo.h"
#include "nubo_utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nubo {

namespace {

enum class Kind : uint8_t {
    Utf8,
    SingleByte,     // a byte table from the encoding's index
    UserDefined,    // x-user-defined: bytes 0x80 to 0xFF are U+F780 to U+F7FF
    Gb18030,        // gb18030 and GBK
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,    // any input is one U+FFFD
    Utf16Be,
    Utf16Le,
};

struct EncodingInfo {
    const char* name;           // the Encoding Standard's name
    Kind kind;
    const uint16_t* index;      // a single-byte encoding's index
    const char* labels;         // every label, lower case, separated by spaces
};

// The Encoding Standard's table of encodings and labels.
const EncodingInfo kEncodings[] = {
    {"UTF-8", Kind::Utf8, nullptr,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", Kind::SingleByte, kIndexIbm866, "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", Kind::SingleByte, kIndexIso8859_2,
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 "
     "latin2"},
    {"ISO-8859-3", Kind::SingleByte, kIndexIso8859_3,
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 "
     "latin3"},
    {"ISO-8859-4", Kind::SingleByte, kIndexIso8859_4,
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 "
     "latin4"},
    {"ISO-8859-5", Kind::SingleByte, kIndexIso8859_5,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", Kind::SingleByte, kIndexIso8859_6,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 "
     "iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", Kind::SingleByte, kIndexIso8859_7,
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", Kind::SingleByte, kIndexIso8859_8,
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 "
     "iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", Kind::SingleByte, kIndexIso8859_8, "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", Kind::SingleByte, kIndexIso8859_10,
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", Kind::SingleByte, kIndexIso8859_13, "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", Kind::SingleByte, kIndexIso8859_14, "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", Kind::SingleByte, kIndexIso8859_15,
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", Kind::SingleByte, kIndexIso8859_16, "iso-8859-16"},
    {"KOI8-R", Kind::SingleByte, kIndexKoi8R, "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", Kind::SingleByte, kIndexKoi8U, "koi8-ru koi8-u"},
    {"macintosh", Kind::SingleByte, kIndexMacintosh, "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", Kind::SingleByte, kIndexWindows874,
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", Kind::SingleByte, kIndexWindows1250, "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", Kind::SingleByte, kIndexWindows1251, "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", Kind::SingleByte, kIndexWindows1252,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", Kind::SingleByte, kIndexWindows1253, "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", Kind::SingleByte, kIndexWindows1254,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
     "l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", Kind::SingleByte, kIndexWindows1255, "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", Kind::SingleByte, kIndexWindows1256, "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", Kind::SingleByte, kIndexWindows1257, "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", Kind::SingleByte, kIndexWindows1258, "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", Kind::SingleByte, kIndexXMacCyrillic, "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", Kind::Gb18030, nullptr,
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", Kind::Gb18030, nullptr, "gb18030"},
    {"Big5", Kind::Big5, nullptr, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", Kind::EucJp, nullptr, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", Kind::Iso2022Jp, nullptr, "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", Kind::ShiftJis, nullptr,
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", Kind::EucKr, nullptr,
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", Kind::Replacement, nullptr,
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", Kind::Utf16Be, nullptr, "unicodefffe utf-16be"},
    {"UTF-16LE", Kind::Utf16Le, nullptr,
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", Kind::UserDefined, nullptr, "x-user-defined"},
};
constexpr size_t kEncodingCount = sizeof kEncodings / sizeof kEncodings[0];

const EncodingInfo* find_encoding(std::string_view label)
{
    while (!label.empty() && is_ascii_space(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && is_ascii_space(label.back()))
        label.remove_suffix(1);
    if (label.empty())
        return nullptr;
    for (const EncodingInfo& enc : kEncodings) {
        std::string_view labels = enc.labels;
        for (size_t start = 0; start < labels.size();) {
            size_t end = std::min(labels.find(' ', start), labels.size());
            if (equal_ignoring_ascii_case(label, labels.substr(start, end - start)))
                return &enc;
            start = end + 1;
        }
    }
    return nullptr;
}

// A growing malloc block for the decoded text, always with room for the closing NUL.
class Output {
public:
    bool reserve(size_t extra)
    {
        if (cap_ - size_ > extra)
            return true;
        size_t want = cap_ + cap_ / 2 + extra + 16;
        char* grown = static_cast<char*>(std::realloc(data_.get(), want));
        if (!grown)
            return false;
        data_.release();
        data_.reset(grown);
        cap_ = want;
        return true;
    }
    bool append(const char* s, size_t n)
    {
        if (n == 0)
            return true;
        if (!reserve(n))
            return false;
        std::memcpy(data_.get() + size_, s, n);
        size_ += n;
        return true;
    }
    bool append(std::string_view s) { return append(s.data(), s.size()); }
    char* tail() { return data_.get() + size_; }
    size_t room() const { return cap_ - size_ - 1; }     // the NUL's byte stays free
    void grew_to(char* end) { size_ = static_cast<size_t>(end - data_.get()); }

    /// The text, NUL-terminated, for the caller to free.
    char* release(size_t* length)
    {
        if (!reserve(0))
            return nullptr;
        data_.get()[size_] = '\0';
        if (length)
            *length = size_;
        return data_.release();
    }

private:
    std::unique_ptr<char, void (*)(void*)> data_{nullptr, std::free};
    size_t size_ = 0;
    size_t cap_ = 0;
};

// Where the first byte at or after i that is not ASCII stands (n when there is none).
size_t skip_ascii(const unsigned char* s, size_t i, size_t n)
{
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block)))
            return i + static_cast<size_t>(__builtin_ctz(high));
    }
#endif
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

bool decode_utf8(const unsigned char* in, size_t n, Output* out)
{
    size_t valid = utf8_valid_prefix(in, n);
    if (!out->reserve(valid == n ? n : n + n / 8 + 16))
        return false;
    for (size_t i = 0;;) {
        if (!out->append(reinterpret_cast<const char*>(in + i), valid))
            return false;
        i += valid;
        if (i == n)
            return true;
        i += utf8_sequence(in + i, n - i).length;
        if (!out->append(kReplacementCharacter))
            return false;
        valid = utf8_valid_prefix(in + i, n - i);
    }
}

// Writes code point cp as UTF-8 at dst; where it ends.
char* put_utf8(char* dst, uint32_t cp)
{
    if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *dst++ = static_cast<char>(0xC0 | cp >> 6);
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *dst++ = static_cast<char>(0xE0 | cp >> 12);
        *dst++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *dst++ = static_cast<char>(0xF0 | cp >> 18);
        *dst++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return dst;
}

// Writes UTF-8 at the end of an Output through a cursor of its own: begin() first, room()
// before each character, done() at the end.
class Writer {
public:
    explicit Writer(Output* out) : out_(out) {}

    /// Makes room for `expected` bytes, the likely size of the whole text.
    bool begin(size_t expected)
    {
        if (!out_->reserve(expected))
            return false;
        dst_ = out_->tail();
        end_ = dst_ + out_->room();
        return true;
    }
    bool room(size_t n) { return static_cast<size_t>(end_ - dst_) >= n || grow(n); }

    /// Writes one code point (room for four bytes needed).
    void put(uint32_t cp) { dst_ = put_utf8(dst_, cp); }
    /// Writes U+FFFD, what a decoder's error is (room for three bytes needed).
    void error()
    {
        std::memcpy(dst_, kReplacementCharacter.data(), kReplacementCharacter.size());
        dst_ += kReplacementCharacter.size();
    }
    /// Copies the run of ASCII bytes at in[*i] and moves *i past it.
    bool ascii(const unsigned char* in, size_t* i, size_t n)
    {
        size_t end = skip_ascii(in, *i, n), count = end - *i;
        if (!room(count))
            return false;
        std::memcpy(dst_, in + *i, count);
        dst_ += count;
        *i = end;
        return true;
    }
    void done() { out_->grew_to(dst_); }

private:
    bool grow(size_t n)
    {
        out_->grew_to(dst_);
        return begin(n);
    }

    Output* out_;
    char* dst_ = nullptr;
    char* end_ = nullptr;
};

// Room for the decoded text of n bytes of a multi-byte encoding: CJK text takes three bytes of
// UTF-8 for two, ASCII one for one; the Writer grows the block past that when it must.
size_t multi_byte_estimate(size_t n) { return n + n / 2 + 16; }

bool in_range(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// After a lead byte and the byte after it, `trail`: the pair's code point (cp, 0 when the index
// has none) or an error. How many bytes that took: an ASCII trail byte is no part of an
// error, and is read again.
size_t put_pair(Writer* w, uint32_t cp, unsigned char trail)
{
    if (cp) {
        w->put(cp);
        return 2;
    }
    w->error();
    return trail < 0x80 ? 1 : 2;
}

// Bytes 0x80 to 0xFF of a single-byte encoding, each as its UTF-8 form (two or three bytes:
// every index code point is in the Basic Multilingual Plane, and none is ASCII).
struct ByteTable {
    uint8_t length[128];
    char utf8[128][3];
};

// single-byte-decoder, over the encoding's index; x-user-defined maps 0x80 to 0xFF onto U+F780
// to U+F7FF.
void build_table(const EncodingInfo& enc, ByteTable* table)
{
    for (size_t i = 0; i < 128; ++i) {
        uint32_t cp = enc.kind == Kind::UserDefined ? 0xF780 + static_cast<uint32_t>(i)
                                                    : enc.index[i];
        char* end = put_utf8(table->utf8[i], cp ? cp : 0xFFFD);
        table->length[i] = static_cast<uint8_t>(end - table->utf8[i]);
    }
}

const ByteTable& byte_table(const EncodingInfo& enc)
{
    static ByteTable tables[kEncodingCount];
    static std::once_flag built[kEncodingCount];
    size_t index = static_cast<size_t>(&enc - kEncodings);
    std::call_once(built[index], build_table, enc, &tables[index]);
    return tables[index];
}

// Counts first, so that a long page takes one block of the right size. Kept out of line: its
// two loops are the whole of its speed, and are compiled best on their own.
[[gnu::noinline]] bool decode_single_byte(const EncodingInfo& enc, const unsigned char* in,
                                          size_t n, Output* out)
{
    const ByteTable& table = byte_table(enc);
    size_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += in[i] < 0x80 ? 1 : table.length[in[i] - 0x80];
    if (!out->reserve(total + 2))       // each character is copied as three bytes
        return false;
    char* dst = out->tail();
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = in[i];
        if (b < 0x80) {
            *dst++ = static_cast<char>(b);
        } else {
            std::memcpy(dst, table.utf8[b - 0x80], 3);
            dst += table.length[b - 0x80];
        }
    }
    out->grew_to(dst);
    return true;
}

// index-gb18030-ranges-code-point: 0 for a pointer that names none.
uint32_t gb18030_ranges_code_point(uint32_t pointer)
{
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return 0;
    if (pointer == 7457)
        return 0xE7C7;
    const Gb18030Range* end = kIndexGb18030Ranges + kIndexGb18030RangeCount;
    const Gb18030Range* range =
        std::upper_bound(kIndexGb18030Ranges, end, pointer,
                         [](uint32_t p, const Gb18030Range& r) { return p < r.pointer; }) - 1;
    return range->code_point + (pointer - range->pointer);
}

// A gb18030 first byte and a second byte in 0x30 to 0x39 at s, n bytes left: a four-byte form.
// How many bytes its code point or its error took: an error for a form broken off before its
// fourth byte is the first byte's alone (the second and what follows are read again), while
// the end of the input within a form ends it with one error.
size_t gb18030_four_bytes(const unsigned char* s, size_t n, Writer* w)
{
    if (n == 2 || (n == 3 && in_range(s[2], 0x81, 0xFE))) {
        w->error();
        return n;
    }
    if (!in_range(s[2], 0x81, 0xFE) || !in_range(s[3], 0x30, 0x39)) {
        w->error();
        return 1;
    }
    uint32_t pointer = (s[0] - 0x81u) * 12600 + (s[1] - 0x30u) * 1260 + (s[2] - 0x81u) * 10 +
                       (s[3] - 0x30u);
    uint32_t cp = gb18030_ranges_code_point(pointer);
    w->put(cp ? cp : 0xFFFD);
    return 4;
}

// The loop that the double-byte decoders share: runs of ASCII copied at once, and every other
// byte handed to `step` with room for kRoom bytes of output behind it. step(s, left, w) gets the
// byte at s, `left` bytes from it to the end, and returns how many bytes it took (at least one).
template <size_t kRoom, typename Step>
bool decode_double_byte(const unsigned char* in, size_t n, Output* out, Step step)
{
    Writer w(out);
    if (!w.begin(multi_byte_estimate(n)))
        return false;
    for (size_t i = 0; i < n;) {
        if (in[i] < 0x80) {
            if (!w.ascii(in, &i, n))
                return false;
            continue;
        }
        if (!w.room(kRoom))
            return false;
        i += step(in + i, n - i, &w);
    }
    w.done();
    return true;
}

// gb18030-decoder, which GBK shares.
bool decode_gb18030(const unsigned char* in, size_t n, Output* out)
{
    return decode_double_byte<4>(in, n, out, [](const unsigned char* s, size_t left, Writer* w) {
        unsigned char b = s[0];
        if (b == 0x80 || b == 0xFF) {
            w->put(b == 0x80 ? 0x20AC : 0xFFFD);        // 0x80: U+20AC EURO SIGN
            return size_t{1};
        }
        if (left == 1) {
            w->error();
            return size_t{1};
        }
        unsigned char t = s[1];
        if (in_range(t, 0x30, 0x39))
            return gb18030_four_bytes(s, left, w);
        uint32_t cp = 0;
        if (in_range(t, 0x40, 0x7E) || in_range(t, 0x80, 0xFE))
            cp = kIndexGb18030[(b - 0x81u) * 190 + t - (t < 0x7F ? 0x40 : 0x41)];
        return put_pair(w, cp, t);
    });
}

// big5-decoder. Four pointers stand for two code points each: U+00CA or U+00EA followed by
// U+0304 COMBINING MACRON or U+030C COMBINING CARON.
bool decode_big5(const unsigned char* in, size_t n, Output* out)
{
    return decode_double_byte<8>(in, n, out, [](const unsigned char* s, size_t left, Writer* w) {
        unsigned char b = s[0];
        if (!in_range(b, 0x81, 0xFE) || left == 1) {
            w->error();
            return size_t{1};
        }
        unsigned char t = s[1];
        uint32_t cp = 0;
        if (in_range(t, 0x40, 0x7E) || in_range(t, 0xA1, 0xFE)) {
            uint32_t pointer = (b - 0x81u) * 157 + t - (t < 0x7F ? 0x40 : 0x62);
            if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
                w->put(pointer < 1164 ? 0x00CA : 0x00EA);
                w->put(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
                return size_t{2};
            }
            cp = kIndexBig5[pointer];
        }
        return put_pair(w, cp, t);
    });
}

// euc-jp-decoder: 0x8E and a byte is half-width katakana, 0x8F and two bytes JIS X 0212 (index
// jis0212), two bytes in 0xA1 to 0xFE JIS X 0208 (index jis0208).
bool decode_euc_jp(const unsigned char* in, size_t n, Output* out)
{
    return decode_double_byte<4>(in, n, out, [](const unsigned char* s, size_t left, Writer* w) {
        unsigned char b = s[0];
        if (!(b == 0x8E || b == 0x8F || in_range(b, 0xA1, 0xFE)) || left == 1) {
            w->error();
            return size_t{1};
        }
        unsigned char t = s[1];
        if (b == 0x8E && in_range(t, 0xA1, 0xDF)) {
            w->put(0xFF61 - 0xA1 + t);
            return size_t{2};
        }
        const PointerIndex<uint16_t>* index = &kIndexJis0208;
        unsigned char lead = b;
        size_t behind = 0;              // 0x8F, before the pair
        if (b == 0x8F && in_range(t, 0xA1, 0xFE)) {
            if (left == 2) {
                w->error();
                return left;
            }
            index = &kIndexJis0212;
            lead = t;
            t = s[2];
            behind = 1;
        }
        uint32_t cp = 0;
        if (in_range(lead, 0xA1, 0xFE) && in_range(t, 0xA1, 0xFE))
            cp = (*index)[(lead - 0xA1u) * 94 + t - 0xA1];
        return behind + put_pair(w, cp, t);
    });
}

// shift_jis-decoder: pointers 8836 to 10715 are the private use area from U+E000.
bool decode_shift_jis(const unsigned char* in, size_t n, Output* out)
{
    return decode_double_byte<4>(in, n, out, [](const unsigned char* s, size_t left, Writer* w) {
        unsigned char b = s[0];
        if (b == 0x80 || in_range(b, 0xA1, 0xDF)) {
            w->put(b == 0x80 ? 0x80 : 0xFF61 - 0xA1 + b);   // half-width katakana
            return size_t{1};
        }
        if (!(in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC)) || left == 1) {
            w->error();
            return size_t{1};
        }
        unsigned char t = s[1];
        uint32_t cp = 0;
        if (in_range(t, 0x40, 0x7E) || in_range(t, 0x80, 0xFC)) {
            uint32_t pointer =
                (b - (b < 0xA0 ? 0x81u : 0xC1u)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
            cp = in_range(pointer, 8836, 10715) ? 0xE000 - 8836 + pointer
                                                : kIndexJis0208[pointer];
        }
        return put_pair(w, cp, t);
    });
}

// euc-kr-decoder.
bool decode_euc_kr(const unsigned char* in, size_t n, Output* out)
{
    return decode_double_byte<4>(in, n, out, [](const unsigned char* s, size_t left, Writer* w) {
        unsigned char b = s[0];
        if (!in_range(b, 0x81, 0xFE) || left == 1) {
            w->error();
            return size_t{1};
        }
        unsigned char t = s[1];
        uint32_t cp = in_range(t, 0x41, 0xFE) ? kIndexEucKr[(b - 0x81u) * 190 + t - 0x41] : 0;
        return put_pair(w, cp, t);
    });
}

// The states of iso-2022-jp-decoder: the first four are the output states, which an escape
// sequence selects; the lead of a pair and the escape sequence's two bytes are the others.
enum class Jis : uint8_t { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

// The output state that the escape sequence ESC `lead` `b` selects; EscapeStart for none.
Jis escape_target(unsigned char lead, int b)
{
    if (lead == 0x28 && b == 0x42)              // ESC ( B
        return Jis::Ascii;
    if (lead == 0x28 && b == 0x4A)              // ESC ( J
        return Jis::Roman;
    if (lead == 0x28 && b == 0x49)              // ESC ( I
        return Jis::Katakana;
    if (lead == 0x24 && (b == 0x40 || b == 0x42))   // ESC $ @, ESC $ B
        return Jis::LeadByte;
    return Jis::EscapeStart;
}

// The code point of byte b (not ESC) in the ASCII, Roman or katakana state; U+FFFD for an
// error.
uint32_t jis_single(Jis state, unsigned char b)
{
    if (state == Jis::Katakana)
        return in_range(b, 0x21, 0x5F) ? 0xFF61 - 0x21 + b : 0xFFFD;
    if (state == Jis::Roman && b == 0x5C)
        return 0x00A5;                                  // YEN SIGN
    if (state == Jis::Roman && b == 0x7E)
        return 0x203E;                                  // OVERLINE
    return b < 0x80 && b != 0x0E && b != 0x0F ? b : 0xFFFD;     // SO and SI are errors
}

// iso-2022-jp-decoder. The output flag is set by an escape sequence and unset by anything
// else: an escape sequence right after another is an error, so that none can hide text.
bool decode_iso_2022_jp(const unsigned char* in, size_t n, Output* out)
{
    Writer w(out);
    if (!w.begin(multi_byte_estimate(n)))
        return false;
    Jis state = Jis::Ascii, output_state = Jis::Ascii;
    unsigned char lead = 0;
    bool output_flag = false;
    for (size_t i = 0;;) {
        if (!w.room(4))
            return false;
        int b = i < n ? in[i] : -1;                             // -1: the end of the input
        if (state == Jis::EscapeStart) {
            if (b == 0x24 || b == 0x28) {                       // $ or (
                lead = static_cast<unsigned char>(b);
                state = Jis::Escape;
                ++i;
                continue;
            }
            output_flag = false;                                // b is read again
            state = output_state;
            w.error();
        } else if (state == Jis::Escape) {
            Jis target = escape_target(lead, b);
            if (target != Jis::EscapeStart) {
                state = output_state = target;
                if (output_flag)
                    w.error();
                output_flag = true;
                ++i;
                continue;
            }
            --i;                                                // the lead and b are read again
            output_flag = false;
            state = output_state;
            w.error();
        } else if (state == Jis::TrailByte) {
            state = Jis::LeadByte;
            if (b == 0x1B) {
                state = Jis::EscapeStart;
                w.error();
            } else if (b >= 0 && in_range(b, 0x21, 0x7E)) {
                uint32_t cp = kIndexJis0208[(lead - 0x21u) * 94 + b - 0x21];
                w.put(cp ? cp : 0xFFFD);
            } else {
                w.error();                                      // the end, too, cuts a pair
            }
            if (b >= 0)
                ++i;
        } else if (b < 0) {
            break;
        } else {
            ++i;
            if (b == 0x1B) {
                state = Jis::EscapeStart;
                continue;
            }
            output_flag = false;
            if (state != Jis::LeadByte) {
                w.put(jis_single(state, static_cast<unsigned char>(b)));
            } else if (in_range(b, 0x21, 0x7E)) {
                lead = static_cast<unsigned char>(b);
                state = Jis::TrailByte;
            } else {
                w.error();
            }
        }
    }
    w.done();
    return true;
}

// shared-utf-16-decoder: a lead surrogate takes the trail surrogate after it; any other code
// unit after it is an error for the lead alone, and is read again.
bool decode_utf16(const unsigned char* in, size_t n, bool big_endian, Output* out)
{
    Writer w(out);
    if (!w.begin(n + n / 2 + 16))
        return false;
    auto unit = [&](size_t i) -> unsigned {
        return big_endian ? in[i] << 8 | in[i + 1] : in[i + 1] << 8 | in[i];
    };
    size_t i = 0;
    while (i + 1 < n) {
        if (!w.room(4))
            return false;
        unsigned u = unit(i);
        i += 2;
        if (!in_range(u, 0xD800, 0xDFFF)) {
            w.put(u);
        } else if (u >= 0xDC00 || i + 1 >= n) {
            w.error();                  // a lone trail surrogate, or a lead at the end
            if (u < 0xDC00)
                i = n;                  // one error for the lead and any odd byte after it
        } else if (in_range(unit(i), 0xDC00, 0xDFFF)) {
            w.put(0x10000 + ((u - 0xD800) << 10) + (unit(i) - 0xDC00));
            i += 2;
        } else {
            w.error();
        }
    }
    if (i < n) {                        // an odd byte at the end
        if (!w.room(3))
            return false;
        w.error();
    }
    w.done();
    return true;
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

const char* encoding_for_label(std::string_view label)
{
    const EncodingInfo* enc = find_encoding(label);
    return enc ? enc->name : nullptr;
}

const char* bom_encoding(const unsigned char* s, size_t n, size_t* mark_length)
{
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
        *mark_length = 3;
        return "UTF-8";
    }
    if (n >= 2 && s[0] == 0xFE && s[1] == 0xFF) {
        *mark_length = 2;
        return "UTF-16BE";
    }
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        *mark_length = 2;
        return "UTF-16LE";
    }
    return nullptr;
}

size_t utf8_valid_prefix(const unsigned char* s, size_t n)
{
    size_t i = 0;
    while (i < n) {
        i = skip_ascii(s, i, n);
        if (i == n)
            break;
        // two-byte sequences (most of Latin, Greek, Cyrillic, Hebrew and Arabic) first
        if (s[i] >= 0xC2 && s[i] <= 0xDF && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        Utf8Sequence sequence = utf8_sequence(s + i, n - i);
        if (!sequence.valid)
            return i;
        i += sequence.length;
    }
    return n;
}

}  // namespace nubo

// The caller frees the result; a byte order mark names the encoding, as in the Encoding
// Standard's decode.
extern "C" char* Nubo_Decode(const char* bytes, size_t length, const char* encoding,
                             size_t* out_length) noexcept
{
    using namespace nubo;
    if (!encoding)
        return nullptr;
    const EncodingInfo* enc = find_encoding(encoding);
    if (!enc)
        return nullptr;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
    if (!in)
        length = 0;
    size_t mark = 0;
    if (const char* name = bom_encoding(in, length, &mark)) {
        enc = find_encoding(name);
        in += mark;
        length -= mark;
    }
    Output out;
    bool ok = false;
    switch (enc->kind) {
    case Kind::Utf8:
        ok = decode_utf8(in, length, &out);
        break;
    case Kind::SingleByte:
    case Kind::UserDefined:
        ok = decode_single_byte(*enc, in, length, &out);
        break;
    case Kind::Gb18030:
        ok = decode_gb18030(in, length, &out);
        break;
    case Kind::Big5:
        ok = decode_big5(in, length, &out);
        break;
    case Kind::EucJp:
        ok = decode_euc_jp(in, length, &out);
        break;
    case Kind::Iso2022Jp:
        ok = decode_iso_2022_jp(in, length, &out);
        break;
    case Kind::ShiftJis:
        ok = decode_shift_jis(in, length, &out);
        break;
    case Kind::EucKr:
        ok = decode_euc_kr(in, length, &out);
        break;
    case Kind::Replacement:
        ok = length == 0 || out.append(kReplacementCharacter);
        break;
    case Kind::Utf16Be:
    case Kind::Utf16Le:
        ok = decode_utf16(in, length, enc->kind == Kind::Utf16Be, &out);
        break;
    }
    return ok ? out.release(out_length) : nullptr;
}
