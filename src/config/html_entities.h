// Named character references: the five XML entities and the HTML 4.01 character entities.
#pragma once

#include <string_view>

namespace tandor {

// The code point of an entity name given in lower case ("amp", "eacute", "alpha"); 0 when the
// name is unknown. Names that differ only in case in HTML (Alpha/alpha, Eacute/eacute,
// Dagger/dagger) fold to one name, which gives the lower-case letter's code point.
char32_t LookupEntity(std::string_view lower_name);

}  // namespace tandor
