// The user's format text applied to one double, made safe: only a text with exactly one
// floating conversion of bounded size reaches the formatted-print routine, and its result is
// cut to the 254 characters the output buffer holds. Any other text is shown as it stands.
#pragma once

#include <cstddef>
#include <string>

class FloatFormat {
public:
    static constexpr std::size_t kCapacity = 255;  // text buffer, terminator included
    static constexpr std::size_t kMaxText = kCapacity - 1;
    static constexpr int kMaxDigits = 3;   // of a width or a precision, after leading zeros
    static constexpr int kMaxField = 254;  // a wider field could not be seen anyway

    explicit FloatFormat(std::string text = "%f") { setText(std::move(text)); }

    // Checks the text once; format() then only applies the verdict.
    void setText(std::string text);
    const std::string& text() const { return text_; }
    bool usable() const { return usable_; }

    // Writes the result, zero-terminated, into out and returns its length (at most 254):
    // the routine's text for a usable format, otherwise the format text itself.
    std::size_t format(double value, char (&out)[kCapacity]) const;

    // Exactly one conversion "%[flags][width][.precision][l]c" with c one of fFeEgGaA and
    // the bounds above; any other '%' only as "%%". Reads up to the first NUL.
    static bool accepts(const char* text);

private:
    std::size_t literal(char (&out)[kCapacity]) const;

    std::string text_;
    bool usable_ = false;
};
