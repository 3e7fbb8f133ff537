/*
 * Turns a list pin's value text into scale points, either from a "range lo,hi" form that gives
 * each integer as its own label, or from comma-separated label=value pairs.
 */
#include "list_text.h"

#include <cerrno>
#include <cstdlib>

namespace tqlv2 {

namespace {
// The whole string must be a base-10 number from -32768 to 32767; trailing text or overflow fails.
bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -32768 || v > 32767) return false;
    out = static_cast<int>(v);
    return true;
}
}  // namespace

bool parseListText(const std::string& text, std::vector<ScalePoint>& points) {
    points.clear();
    const std::string rangeWord = "range ";
    if (text.compare(0, rangeWord.size(), rangeWord) == 0) {
        const std::string rest = text.substr(rangeWord.size());
        const auto comma = rest.find(',');
        int lo = 0, hi = 0;
        // The span is capped at 1024, so there are at most 1025 points; "range 1,6" gives six.
        if (comma == std::string::npos || !parseInt(rest.substr(0, comma), lo) ||
            !parseInt(rest.substr(comma + 1), hi) || hi < lo || hi - lo > 1024)
            return false;
        for (int v = lo; v <= hi; ++v) points.push_back({std::to_string(v), v});
        return true;
    }
    std::size_t start = 0;
    // Using "<=" lets an empty item after a trailing comma be read, and it then fails for lacking
    // '='.
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Splitting at the last '=' lets a label hold '=': "a=b=2" gives label "a=b" and value 2.
        const auto eq = item.rfind('=');
        int value = 0;
        if (eq == std::string::npos || eq == 0 || !parseInt(item.substr(eq + 1), value)) return false;
        points.push_back({item.substr(0, eq), value});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !points.empty();
}

}  // namespace tqlv2
