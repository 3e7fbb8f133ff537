// A module's pin table as data: one row per pin, answered one index at a time by
// getPinProperties. The variables live in the module object, so they are given beside the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tq_records.h"

struct PinRow {
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* defaultText;  // null: none
    const char* listText;     // null: none
    int32_t flags;
};

// Writes the fields this pin needs (name, direction, type, and the variable, default, list and
// flags it has); every other byte stays as the requester left it.
inline void describePin(const PinRow& row, void* variable, PinProperties& props) {
    props.name = row.name;
    props.direction = row.direction;
    props.datatype = row.datatype;
    if (variable != nullptr) props.variable = variable;
    if (row.defaultText != nullptr) props.defaultText = row.defaultText;
    if (row.listText != nullptr) props.listText = row.listText;
    if (row.flags != 0) props.flags = row.flags;
}

// getPinProperties from a table and its variables: false, and the record untouched, for every
// index outside the table, negative ones included.
template <std::size_t N>
bool describePin(const PinRow (&rows)[N], void* const (&variables)[N], int32_t index, PinProperties& props) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) return false;
    describePin(rows[index], variables[index], props);
    return true;
}
