// nubo/src/encoding.h: the Encoding Standard's labels, the byte order mark and the UTF-8 check,
// shared by the decoder (encoding.cpp) and the sniffer (sniff.cpp).
#ifndef NUBO_ENCODING_H
#define NUBO_ENCODING_H

#include <cstddef>
#include <string_view>

namespace nubo {

// U+FFFD REPLACEMENT CHARACTER, as UTF-8: what an invalid sequence decodes to, and what the
// tokenizer puts for a U+0000 and every other character that cannot stand.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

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
