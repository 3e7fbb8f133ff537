// Tables that depend only on a processing rate, made once per rate and shared by every instance
// at that rate. Tables live as long as the library: instances point into them, and a rate costs
// a few KiB. Freed at unload, when no instance is left.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "float_bits.h"

namespace tq {

template <class Table>
class RateTableRegistry {
public:
    // The table of `rate`, made by make() (a std::unique_ptr<Table>, null when memory ran out) on
    // the first request. Keyed by bit pattern, so that a NaN rate finds its own table again.
    // Concurrent first requests for one rate get the one table, filled once. Null when memory
    // runs out; nothing is thrown and the registry stays as it was, so a later request tries
    // again. Takes a lock: never call it on the audio path.
    template <class Make>
    const Table* find(float rate, Make make) {
        const std::uint32_t key = floatBits(rate);
        std::lock_guard<std::mutex> guard(lock_);
        for (const Entry& e : entries_) {
            if (e.key == key) return e.table.get();
        }
        std::unique_ptr<Table> table = make();
        if (!table) return nullptr;
        try {
            entries_.push_back(Entry{key, std::move(table)});
        } catch (...) {
            return nullptr;
        }
        return entries_.back().table.get();
    }

private:
    struct Entry {
        std::uint32_t key;
        std::unique_ptr<Table> table;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace tq
