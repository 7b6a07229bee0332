// nubo/src/encoding.cpp: the Encoding Standard's encodings and labels, and Nubo_Decode.
// UTF-8 is checked and copied here; every other mapping comes from glibc's iconv, with the
// Encoding Standard's rules for what iconv rejects.
#include "encoding.h"

#include "nubo.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nubo {

namespace {

enum class Kind : uint8_t {
    Utf8,
    SingleByte,     // a byte table built from iconv, one byte at a time
    UserDefined,    // x-user-defined: bytes 0x80 to 0xFF are U+F780 to U+F7FF
    MultiByte,      // iconv over the whole input
    Utf16,          // iconv, in two-byte code units
    Replacement,    // any input is one U+FFFD
};

// The error rules of a multi-byte encoding: how many bytes one U+FFFD stands for.
enum class Family : uint8_t { None, Gb18030, Big5, EucJp, Iso2022Jp, ShiftJis, EucKr };

struct EncodingInfo {
    const char* name;           // the Encoding Standard's name
    Kind kind;
    Family family;
    const char* iconv_name;     // the closest glibc converter to the standard's definition
    const char* labels;         // every label, lower case, separated by spaces
};

// The Encoding Standard's table of encodings and labels. Where glibc's converter of the same
// name is narrower than the standard's index, a wider one stands in: Shift_JIS is Microsoft's
// code page 932, EUC-KR its 949, Big5 is Big5-HKSCS, and GBK is decoded as gb18030.
const EncodingInfo kEncodings[] = {
    {"UTF-8", Kind::Utf8, Family::None, nullptr,
     "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", Kind::SingleByte, Family::None, "IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", Kind::SingleByte, Family::None, "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 "
     "latin2"},
    {"ISO-8859-3", Kind::SingleByte, Family::None, "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 "
     "latin3"},
    {"ISO-8859-4", Kind::SingleByte, Family::None, "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 "
     "latin4"},
    {"ISO-8859-5", Kind::SingleByte, Family::None, "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", Kind::SingleByte, Family::None, "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 "
     "iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", Kind::SingleByte, Family::None, "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", Kind::SingleByte, Family::None, "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 "
     "iso88598 iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", Kind::SingleByte, Family::None, "ISO-8859-8",
     "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", Kind::SingleByte, Family::None, "ISO-8859-10",
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", Kind::SingleByte, Family::None, "ISO-8859-13",
     "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", Kind::SingleByte, Family::None, "ISO-8859-14",
     "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", Kind::SingleByte, Family::None, "ISO-8859-15",
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", Kind::SingleByte, Family::None, "ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", Kind::SingleByte, Family::None, "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", Kind::SingleByte, Family::None, "KOI8-RU", "koi8-ru koi8-u"},
    {"macintosh", Kind::SingleByte, Family::None, "MACINTOSH",
     "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", Kind::SingleByte, Family::None, "CP874",
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", Kind::SingleByte, Family::None, "CP1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", Kind::SingleByte, Family::None, "CP1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", Kind::SingleByte, Family::None, "CP1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", Kind::SingleByte, Family::None, "CP1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", Kind::SingleByte, Family::None, "CP1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 "
     "l5 latin5 windows-1254 x-cp1254"},
    {"windows-1255", Kind::SingleByte, Family::None, "CP1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", Kind::SingleByte, Family::None, "CP1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", Kind::SingleByte, Family::None, "CP1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", Kind::SingleByte, Family::None, "CP1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", Kind::SingleByte, Family::None, "MAC-CYRILLIC",
     "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", Kind::MultiByte, Family::Gb18030, "GB18030",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", Kind::MultiByte, Family::Gb18030, "GB18030", "gb18030"},
    {"Big5", Kind::MultiByte, Family::Big5, "BIG5-HKSCS",
     "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", Kind::MultiByte, Family::EucJp, "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", Kind::MultiByte, Family::Iso2022Jp, "ISO-2022-JP",
     "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", Kind::MultiByte, Family::ShiftJis, "CP932",
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", Kind::MultiByte, Family::EucKr, "CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", Kind::Replacement, Family::None, nullptr,
     "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", Kind::Utf16, Family::None, "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", Kind::Utf16, Family::None, "UTF-16LE",
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", Kind::UserDefined, Family::None, nullptr, "x-user-defined"},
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

// The one sequence at s (s[0] >= 0x80), as the Encoding Standard's UTF-8 decoder reads it: its
// length when it is well-formed (*ok set); otherwise the length of its maximal subpart, the
// bytes that one U+FFFD replaces (the byte after them starts afresh).
size_t utf8_sequence(const unsigned char* s, size_t n, bool* ok)
{
    unsigned char b = s[0], lower = 0x80, upper = 0xBF;
    size_t need;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0)
            lower = 0xA0;               // no overlong form
        else if (b == 0xED)
            upper = 0x9F;               // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0)
            lower = 0x90;
        else if (b == 0xF4)
            upper = 0x8F;               // nothing past U+10FFFF
    } else {
        *ok = false;
        return 1;
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= n || s[i] < lower || s[i] > upper) {
            *ok = false;
            return i;
        }
        lower = 0x80;
        upper = 0xBF;
    }
    *ok = true;
    return need + 1;
}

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
        bool ok;
        i += utf8_sequence(in + i, n - i, &ok);
        if (!out->append(kReplacementCharacter))
            return false;
        valid = utf8_valid_prefix(in + i, n - i);
    }
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

IconvPtr open_decoder(const char* name)
{
    iconv_t cd = iconv_open("UTF-8", name);
    return IconvPtr(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// Bytes 0x80 to 0xFF of a single-byte encoding, each as its UTF-8 form (one to three bytes).
struct ByteTable {
    bool ok = false;
    uint8_t length[128];
    char utf8[128][3];
};

void put_code_point(ByteTable* table, size_t i, unsigned cp)
{
    char* s = table->utf8[i];
    if (cp < 0x800) {
        s[0] = static_cast<char>(0xC0 | (cp >> 6));
        s[1] = static_cast<char>(0x80 | (cp & 0x3F));
        table->length[i] = 2;
    } else {
        s[0] = static_cast<char>(0xE0 | (cp >> 12));
        s[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s[2] = static_cast<char>(0x80 | (cp & 0x3F));
        table->length[i] = 3;
    }
}

// Asks iconv for each byte on its own, so that no converter's combining of a base letter with
// a following accent (glibc does this for windows-1255 and windows-1258) changes the text.
// Bytes that glibc leaves undefined in 0x80 to 0x9F of a windows-* code page are the C1
// controls of the same value in the Encoding Standard's indexes (windows-1252's 0x81, 0x8D,
// 0x8F, 0x90, 0x9D); other undefined bytes are errors.
void build_table(const EncodingInfo& enc, ByteTable* table)
{
    if (enc.kind == Kind::UserDefined) {
        for (size_t i = 0; i < 128; ++i)
            put_code_point(table, i, 0xF780 + static_cast<unsigned>(i));
        table->ok = true;
        return;
    }
    IconvPtr cd = open_decoder(enc.iconv_name);
    if (!cd)
        return;
    bool windows = std::strncmp(enc.name, "windows-", 8) == 0;
    for (size_t i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i), out[8];
        char* src = &in;
        char* dst = out;
        size_t in_left = 1, out_left = sizeof out;
        iconv_t h = static_cast<iconv_t>(cd.get());
        bool done = iconv(h, &src, &in_left, &dst, &out_left) != static_cast<size_t>(-1) &&
                    iconv(h, nullptr, nullptr, &dst, &out_left) != static_cast<size_t>(-1);
        iconv(h, nullptr, nullptr, nullptr, nullptr);
        size_t n = static_cast<size_t>(dst - out);
        if (done && n >= 2 && n <= 3) {
            std::memcpy(table->utf8[i], out, n);
            table->length[i] = static_cast<uint8_t>(n);
        } else {
            put_code_point(table, i, windows && i < 0x20 ? 0x80 + static_cast<unsigned>(i)
                                                         : 0xFFFD);
        }
    }
    table->ok = true;
}

const ByteTable* byte_table(const EncodingInfo& enc)
{
    static ByteTable tables[kEncodingCount];
    static std::once_flag built[kEncodingCount];
    size_t index = static_cast<size_t>(&enc - kEncodings);
    std::call_once(built[index], build_table, enc, &tables[index]);
    return tables[index].ok ? &tables[index] : nullptr;
}

// Counts first, so that a long page takes one block of the right size.
bool decode_single_byte(const EncodingInfo& enc, const unsigned char* in, size_t n,
                        Output* out)
{
    const ByteTable* table = byte_table(enc);
    if (!table)
        return false;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += in[i] < 0x80 ? 1 : table->length[in[i] - 0x80];
    if (!out->reserve(total + 2))       // each character is copied as three bytes
        return false;
    char* dst = out->tail();
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = in[i];
        if (b < 0x80) {
            *dst++ = static_cast<char>(b);
        } else {
            std::memcpy(dst, table->utf8[b - 0x80], 3);
            dst += table->length[b - 0x80];
        }
    }
    out->grew_to(dst);
    return true;
}

bool in_range(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// How many bytes at p (where iconv found an invalid sequence) one U+FFFD replaces, after the
// Encoding Standard's decoders: a lead byte takes a non-ASCII byte after it along, while an
// ASCII byte after a lead is read again on its own.
size_t invalid_length(Family family, const unsigned char* p, size_t n)
{
    auto non_ascii = [&](size_t i) { return i < n && p[i] >= 0x80; };
    unsigned char b = p[0];
    bool lead = false;
    switch (family) {
    case Family::Gb18030:
        lead = in_range(b, 0x81, 0xFE);
        if (lead && n >= 2 && in_range(p[1], 0x30, 0x39)) {
            // a four-byte form that names no code point goes whole; a broken one, its lead
            bool whole = n >= 4 && in_range(p[2], 0x81, 0xFE) && in_range(p[3], 0x30, 0x39);
            return whole ? 4 : 1;
        }
        break;
    case Family::Big5:
    case Family::EucKr:
        lead = in_range(b, 0x81, 0xFE);
        break;
    case Family::EucJp:
        if (b == 0x8F && n >= 2 && in_range(p[1], 0xA1, 0xFE))
            return non_ascii(2) ? 3 : 2;        // JIS X 0212, three bytes
        lead = b == 0x8E || b == 0x8F || in_range(b, 0xA1, 0xFE);
        break;
    case Family::ShiftJis:
        lead = in_range(b, 0x81, 0x9F) || in_range(b, 0xE0, 0xFC);
        break;
    case Family::Iso2022Jp:
    case Family::None:
        break;
    }
    return lead && non_ascii(1) ? 2 : 1;
}

// Whether the n bytes at p, which end the input, begin a sequence that the end cut off (one
// U+FFFD stands for them all) rather than an invalid one that iconv could not yet tell from it.
bool cut_off(Family family, const unsigned char* p, size_t n)
{
    unsigned char b = p[0];
    switch (family) {
    case Family::Gb18030:
        return in_range(b, 0x81, 0xFE) &&
               (n == 1 || (in_range(p[1], 0x30, 0x39) && (n == 2 || in_range(p[2], 0x81, 0xFE))));
    case Family::EucJp:
        return n == 1 || (b == 0x8F && in_range(p[1], 0xA1, 0xFE));
    case Family::Big5:
    case Family::EucKr:
    case Family::ShiftJis:
        return n == 1;
    case Family::Iso2022Jp:
    case Family::None:
        break;
    }
    return true;
}

// What the Encoding Standard makes of a lone byte that glibc rejects, when it is no error.
const char* lone_byte(Family family, unsigned char b)
{
    if (family == Family::Gb18030 && b == 0x80)
        return "\xE2\x82\xAC";                  // U+20AC EURO SIGN
    if (family == Family::ShiftJis && b == 0x80)
        return "\xC2\x80";                      // U+0080
    return nullptr;
}

// Converts as much as fits; false on an error (errno says which), true once `left` is 0.
// With src NULL, writes out what the converter still holds and returns to its initial state.
bool convert(iconv_t cd, char** src, size_t* left, Output* out)
{
    for (;;) {
        char* dst = out->tail();
        size_t room = out->room();
        size_t r = iconv(cd, src, left, &dst, &room);
        int error = errno;
        out->grew_to(dst);
        if (r != static_cast<size_t>(-1))
            return true;
        if (error != E2BIG || !out->reserve((left ? *left * 2 : 0) + 64)) {
            errno = error;
            return false;
        }
    }
}

// glibc's EUC-JP knows JIS X 0208 alone, while the Encoding Standard's index jis0208, which
// EUC-JP shares with Shift_JIS, also holds NEC's row 13 (circled numbers, Roman numerals,
// units) and IBM's kanji of rows 89 to 92: a pair that glibc rejects is looked up through the
// Shift_JIS converter at the same pointer.
bool euc_jp_extension(IconvPtr* shift_jis, const unsigned char* pair, Output* out)
{
    if (!in_range(pair[0], 0xA1, 0xFE) || !in_range(pair[1], 0xA1, 0xFE))
        return false;
    if (!*shift_jis)
        *shift_jis = open_decoder("CP932");
    if (!*shift_jis)
        return false;
    unsigned pointer = (pair[0] - 0xA1u) * 94 + (pair[1] - 0xA1u);
    unsigned lead = pointer / 188, trail = pointer % 188;
    char bytes[2] = {static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
                     static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41))};
    char text[8];
    char *src = bytes, *dst = text;
    size_t left = 2, room = sizeof text;
    iconv_t cd = static_cast<iconv_t>(shift_jis->get());
    bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1) && dst > text;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return ok && out->append(text, static_cast<size_t>(dst - text));
}

// Runs iconv over the whole input; each invalid sequence becomes one U+FFFD and decoding goes
// on after it, and an input cut short ends with one U+FFFD.
bool decode_iconv(const EncodingInfo& enc, const unsigned char* in, size_t n, Output* out)
{
    IconvPtr holder = open_decoder(enc.iconv_name), shift_jis(nullptr);
    if (!holder)
        return false;
    iconv_t cd = static_cast<iconv_t>(holder.get());
    char* src = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t left = n;
    if (!out->reserve(n + n / 2 + 16))
        return false;
    while (!convert(cd, &src, &left, out)) {
        int error = errno;
        if (error != EILSEQ && error != EINVAL)
            return false;
        // A character that a converter still holds (Big5-HKSCS waits to see whether an
        // accent follows) comes before the replacement. ISO-2022-JP keeps its shift state.
        if (enc.family != Family::Iso2022Jp && !convert(cd, nullptr, nullptr, out))
            return false;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(src);
        std::string_view instead = kReplacementCharacter;
        size_t skip = left;                     // the input ends inside a sequence
        if (error == EILSEQ || !(enc.kind == Kind::Utf16 || cut_off(enc.family, at, left))) {
            skip = enc.kind == Kind::Utf16 ? 2 : invalid_length(enc.family, at, left);
            if (skip == 1 && lone_byte(enc.family, at[0]))
                instead = lone_byte(enc.family, at[0]);
            if (skip == 2 && enc.family == Family::EucJp && euc_jp_extension(&shift_jis, at, out))
                instead = "";
        }
        src += skip;
        left -= skip;
        if (!out->append(instead))
            return false;
    }
    return convert(cd, nullptr, nullptr, out);  // whatever the converter still holds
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
        bool ok;
        size_t length = utf8_sequence(s + i, n - i, &ok);
        if (!ok)
            return i;
        i += length;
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
    case Kind::MultiByte:
    case Kind::Utf16:
        ok = decode_iconv(*enc, in, length, &out);
        break;
    case Kind::Replacement:
        ok = length == 0 || out.append(kReplacementCharacter);
        break;
    }
    return ok ? out.release(out_length) : nullptr;
}
