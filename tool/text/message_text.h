// Text from outside (file names, arguments) as it may appear in a one-line message on a terminal:
// line ends, escape sequences and other control characters become \xNN, as in excerpts of a stream.
#pragma once

#include <string>
#include <string_view>

namespace tool {

// Every byte below 0x20 and DEL, written as \xNN. On Linux, where names are UTF-8 by convention, so
// are the C1 controls (U+0080..U+009F, which terminals act on too) and every byte that is not part of
// a valid UTF-8 sequence; other characters stay as they are. Windows names come in the ANSI code page,
// whose bytes above 0x7f are characters to the console, so they stay.
std::string printable(std::string_view text);

// printable(text) in single quotes: how messages name a file or quote an argument.
std::string single_quoted(std::string_view text);

}  // namespace tool
