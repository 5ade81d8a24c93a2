// The checks every file layout carries: a record's size, that it is a plain byte
// layout, and each field's offset, so a changed field or a compiler's padding
// cannot move a byte of a stored file unnoticed.
#pragma once

#include <cstddef>
#include <type_traits>

#define ZQ_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field " is not at byte " #off)

#define ZQ_RECORD(rec, size)                                                           \
    static_assert(sizeof(rec) == (size), #rec " is not " #size " bytes");              \
    static_assert(std::is_standard_layout_v<rec> && std::is_trivially_copyable_v<rec>, \
                  #rec " must be a plain byte layout")
