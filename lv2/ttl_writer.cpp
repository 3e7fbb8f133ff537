/*
 * Builds the text of an LV2 bundle's Turtle files as strings. pluginTtl describes one plug-in and
 * each port of a PortMap in index order. manifestTtl points at each plug-in's binary and
 * description file. Both begin with the same prefix block, and ttlNumber formats control-port
 * floats so that a host reads back the same value.
 */
#include "ttl_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tqlv2 {

namespace {

const char* const kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix rdf:  <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

// Puts a backslash before each double quote and backslash, so a"b becomes "a\"b"; every other
// character, newlines included, is copied as it is.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Only the two audio kinds get audio classes; Control, List and any other kind are declared input
// control ports.
const char* portClasses(PortKind kind) {
    switch (kind) {
        case PortKind::AudioIn:
            return "lv2:InputPort , lv2:AudioPort";
        case PortKind::AudioOut:
            return "lv2:OutputPort , lv2:AudioPort";
        default:
            return "lv2:InputPort , lv2:ControlPort";
    }
}

}  // namespace

std::string ttlNumber(float value) {
    char text[48];
    // NaN fails the first test, and infinity fails the second, so both go to the loop; 3.0f prints
    // "3.0" here.
    if (value == std::trunc(value) && std::fabs(value) < 1e7f) {  // whole numbers as "10.0", not "1e+01"
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
        return text;
    }
    // For 0.1f, one digit gives "0.1", which reads back as 0.1f, so the loop stops there. A value
    // that never compares equal (NaN) keeps the nine-digit text.
    for (int digits = 1; digits <= 9; ++digits) {  // the shortest text that reads back exactly
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string s = text;
    // 12345678.0f skips the whole-number branch (not below 1e7) and reads back at eight digits as
    // "12345678", so ".0" is added. "1e+08", "nan" and "inf" already hold one of these characters
    // and stay as they are.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Each port is a blank node after lv2:port, and its last property carries no " ;" so the branches
// below can append more properties.
std::string pluginTtl(const PluginFacts& facts, const std::string& displayName, const PortMap& map) {
    std::string t = kPrefixes;
    t += "<" + pluginUri(facts) + ">\n";
    t += "    a lv2:Plugin , lv2:" + std::string(facts.lv2Class) + " ;\n";
    t += "    doap:name " + quoted(displayName) + " ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable ;\n";
    t += "    lv2:port ";
    const auto& ports = map.ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const Lv2Port& p = ports[i];
        t += "[\n";
        t += "        a " + std::string(portClasses(p.kind)) + " ;\n";
        t += "        lv2:index " + std::to_string(p.index) + " ;\n";
        t += "        lv2:symbol " + quoted(p.symbol) + " ;\n";
        t += "        lv2:name " + quoted(p.name);
        // Control ports keep decimal bounds; List ports cast default, minimum and maximum to int,
        // which cuts toward zero (2.7 gives 2), and list their scale points separated by commas.
        if (p.kind == PortKind::Control) {
            t += " ;\n        lv2:default " + ttlNumber(p.defaultValue) + " ;\n";
            t += "        lv2:minimum " + ttlNumber(p.minimum) + " ;\n";
            t += "        lv2:maximum " + ttlNumber(p.maximum) + " ;\n";
            t += "        units:unit [ a units:Unit ; rdfs:label \"volts\" ; units:symbol \"V\" ; units:render \"%f "
                 "V\" ]";
        } else if (p.kind == PortKind::List) {
            t += " ;\n        lv2:default " + std::to_string(static_cast<int>(p.defaultValue)) + " ;\n";
            t += "        lv2:minimum " + std::to_string(static_cast<int>(p.minimum)) + " ;\n";
            t += "        lv2:maximum " + std::to_string(static_cast<int>(p.maximum)) + " ;\n";
            t += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
            t += "        lv2:scalePoint ";
            for (std::size_t k = 0; k < p.scalePoints.size(); ++k) {
                if (k > 0) t += " , ";
                t += "[ rdfs:label " + quoted(p.scalePoints[k].label) + " ; rdf:value " +
                     std::to_string(p.scalePoints[k].value) + " ]";
            }
        }
        t += "\n    ]";
        // Ports are joined by " , ", and the last one closes the plug-in's statement with " .".
        t += i + 1 < ports.size() ? " , " : " .\n";
    }
    return t;
}

// Every pointer in plugins is dereferenced. The binary and description are named from deliverable,
// relative to the manifest: "x" gives <x.so> and <x.ttl>.
std::string manifestTtl(const std::vector<const PluginFacts*>& plugins) {
    std::string t = kPrefixes;
    for (const PluginFacts* f : plugins) {
        t += "<" + pluginUri(*f) + ">\n";
        t += "    a lv2:Plugin ;\n";
        t += "    lv2:binary <" + std::string(f->deliverable) + ".so> ;\n";
        t += "    rdfs:seeAlso <" + std::string(f->deliverable) + ".ttl> .\n\n";
    }
    return t;
}

}  // namespace tqlv2
