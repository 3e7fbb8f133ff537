// The values the host keeps for a module's pins, by pin-list index (every table entry,
// user-interface-only pins included). A value crosses to the user-interface side as 4 bytes:
// an IEEE single for float pins, a signed 32-bit integer for integer, list and boolean pins;
// a text pin carries a zero-terminated text instead. Each pin also keeps a text, which for a
// number pin is the number written out, so that either kind of read gives an answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace refhost {

class PinStore {
public:
    // One pin per entry: its data type and its default text (the value it starts with).
    void reset(const std::vector<int32_t>& datatypes, const std::vector<std::string>& defaults);

    int32_t size() const { return static_cast<int32_t>(pins_.size()); }
    bool has(int32_t pin) const { return pin >= 0 && pin < size(); }

    // Out of range: 0, 0.0 and an empty text.
    int32_t bits(int32_t pin) const;
    float asFloat(int32_t pin) const;
    const std::string& text(int32_t pin) const;
    const char* textAddress(int32_t pin) const;  // valid until the pin's next change

    // Each converts to the pin's kind and returns true when value or text changed.
    // Out of range: nothing, false.
    bool setFloat(int32_t pin, float x);  // integer pins truncate toward zero, NaN reads 0
    bool setInt(int32_t pin, int32_t v);
    bool setText(int32_t pin, const std::string& text);  // number pins parse it (junk reads 0)

    static bool isFloatType(int32_t datatype);
    static bool isTextType(int32_t datatype);

private:
    struct Pin {
        int32_t datatype = 0;
        int32_t bits = 0;
        std::string text;
    };
    bool update(Pin& p, int32_t bits, std::string text);
    std::vector<Pin> pins_;
};

}  // namespace refhost
