// Text that leaves the process (the state JSON, the text in pictures, the
// messages on the console, the browser viewer's frames) must be UTF-8. Text
// inside the process is bytes: UTF-8 as a rule, GB2312 (the system's code
// page) where a name came from a file written in it, and now and then
// damaged. One conversion serves every way out.
#pragma once

#include <cstddef>
#include <string>

// The text as UTF-8: valid UTF-8 unchanged; text in GB2312 decoded from it;
// text that is neither in either decoding whichever of the two replaces
// fewer bytes (UTF-8 when even), each byte that fits neither taken as
// U+FFFD, so that damage shows.
std::string AfxTextToUtf8(const std::string& text);

// True when the whole text is valid UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool AfxIsUtf8(const std::string& text);

// The number of bytes the text takes in GB2312: one per ASCII character,
// two for every other character, of the text read as AfxTextToUtf8 reads it.
size_t AfxCodePageLength(const std::string& text);

// The longest start of the text that takes at most `bytes` bytes in GB2312,
// cut between characters (never inside one).
std::string AfxCodePagePrefix(const std::string& text, size_t bytes);
