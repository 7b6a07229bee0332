// nubo/src/encoding.h: the Encoding Standard's labels, the byte order mark, the UTF-8 check and
// the ASCII byte tests, shared by the decoder (encoding.cpp) and the sniffer (sniff.cpp).
#ifndef NUBO_ENCODING_H
#define NUBO_ENCODING_H

#include <cstddef>
#include <string_view>

namespace nubo {

// U+FFFD REPLACEMENT CHARACTER, as UTF-8: what an invalid sequence decodes to, and what the
// tokenizer puts for a U+0000 and every other character that cannot stand.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

/// ASCII whitespace: tab, LF, FF, CR and space.
inline bool is_ascii_space(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

/// `c` with ASCII upper alpha lowered.
inline char ascii_lower(unsigned char c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

/// Whether `a` and `b` are the same once ASCII upper alpha is lowered in both.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

/// The canonical name of the encoding that `label` names, as the Encoding Standard's "get an
/// encoding" finds it (ASCII whitespace around the label ignored, letters in any case): a
/// static string, or nullptr when the label names none.
const char* encoding_for_label(std::string_view label);

/// The encoding that a byte order mark at the start of `bytes` names ("UTF-8", "UTF-16BE" or
/// "UTF-16LE"), with the mark's length in *mark_length; nullptr when there is no mark.
const char* bom_encoding(const unsigned char* bytes, size_t length, size_t* mark_length);

/// How many bytes from the start of `bytes` are well-formed UTF-8 (all `length` when all are).
size_t utf8_valid_prefix(const unsigned char* bytes, size_t length);

}  // namespace nubo

#endif
