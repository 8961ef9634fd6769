// The control channel's wire rules as plain functions, shared by DOLK's server, dolk-ctl
// and the tests: words of a request line, their escapes, key=value words, the names of
// stream kinds and framing values, and the JSON text of a stream entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// Escapes one word: bytes below 0x21, 0x7F, '%' and every byte of 0x80 and above become %XX,
// so an answer line stays ASCII whatever the device sent.
std::string Escape(const std::string& bytes);
// Undoes Escape (any %XX is taken). False on a '%' without two hex digits after it.
bool Unescape(const std::string& word, std::string& bytes);

// Splits a line (without its LF; one CR before it is dropped) at single blanks, unescaping
// each word. False with strError when a word is malformed. Empty words are kept.
bool SplitLine(const std::string& line, std::vector<std::string>& words, std::string& strError);
// The reverse: escaped words joined by blanks, with the LF.
std::string JoinLine(const std::vector<std::string>& words);

// "key=value" into its parts; false when there is no '=' or the key is empty.
bool SplitKeyValue(const std::string& word, std::string& key, std::string& value);

// A whole decimal number in [lo, hi], nothing around it.
bool ParseNumber(const std::string& text, uint64_t lo, uint64_t hi, uint64_t& value);

// Framing values by name, as the connection view lists them, and back. The names are the
// view's ("none", "odd", "even", "mark", "space"; "1", "1.5", "2"; "none", "rts/cts",
// "xon/xoff"), compared without case. False for an unknown name.
bool ParityFromName(const std::string& name, uint32_t& parity);
bool StopBitsFromName(const std::string& name, uint32_t& stopBits);
bool FlowFromName(const std::string& name, uint32_t& flow);
std::string ParityName(uint32_t parity);
std::string StopBitsName(uint32_t stopBits);
std::string FlowName(uint32_t flow);

// Stream kinds on the wire: "rx", "tx", "record", "state", "dolk" (the DSK_* values 2, 3,
// 1, 4, 5); "" and 0 for unknown.
std::string KindName(uint32_t kind);
uint32_t KindFromName(const std::string& name);

// Bytes as the body of a JSON string: valid UTF-8 stays as it is, '"', '\\' and control
// characters are escaped, and a byte that is not part of valid UTF-8 becomes the lone
// surrogate \udcXX (XX its value, 80..FF), so a reader can get the bytes back exactly
// (Python: s.encode("utf-8", "surrogateescape")).
std::string JsonString(const std::string& bytes);

// Bytes as one line of text: valid UTF-8 stays, CR, LF, tab and other controls become \r,
// \n, \t, \xNN, a backslash \\, and bytes that are not valid UTF-8 \xNN.
std::string TextLine(const std::string& bytes);

// The length of the valid UTF-8 sequence starting at p (1 to 4), or 0 when the byte there
// does not start one that fits in n bytes.
size_t Utf8SequenceLength(const unsigned char* p, size_t n);

} // namespace ctl
