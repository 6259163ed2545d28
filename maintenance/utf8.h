// UTF-8 as the camera's texts and the status lines carry it: a byte that is
// no part of a valid character counts as one character of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarvel {

// The length of the UTF-8 character at the start of `s` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 when the bytes
// there are no character (or `s` is empty).
size_t utf8Length(std::string_view s);

// How many bytes of `s` to keep so that at most `max` remain and no valid
// character is split: `max` itself, unless a character starting before it
// runs past it. Never steps back further than that character's start.
size_t utf8Cut(std::string_view s, size_t max);

}  // namespace quarvel
