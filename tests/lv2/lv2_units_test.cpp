// The pieces the bundle's descriptions are made of: port symbols, list texts as scale points,
// numbers in Turtle, and the port map's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "list_text.h"
#include "plugin_catalog.h"
#include "port_map.h"
#include "port_symbol.h"
#include "tq_records.h"
#include "ttl_writer.h"

namespace {

// Traced cases: a run of other characters becomes one underscore ("A  +  B" gives "a_b"). A
// leading digit gets an underscore prefix ("2Stage" gives "_2stage"). The empty name gives "_". A
// non-ASCII letter counts as an other character ("Ünïcode" gives "_n_code"). Every symbol produced
// must pass `isValidSymbol`, while empty text, a leading digit, a hyphen or a space fail it.
TEST(PortSymbol, LowerCaseWithOneUnderscorePerRunOfOtherCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Dry/Wet", "dry_wet"}, {"Input1 L", "input1_l"}, {"CenterFreq R", "centerfreq_r"},
        {"A  +  B", "a_b"},     {"RoomSize", "roomsize"}, {"Mix (%)", "mix_"},
        {"-Gain", "_gain"},     {"2Stage", "_2stage"},    {"", "_"},
        {"Ünïcode", "_n_code"},
    };
    for (const auto& [name, symbol] : cases) {
        EXPECT_EQ(tqlv2::portSymbol(name), symbol) << name;
        EXPECT_TRUE(tqlv2::isValidSymbol(tqlv2::portSymbol(name))) << name;
    }
    for (const char* bad : {"", "1abc", "a-b", "a b"}) EXPECT_FALSE(tqlv2::isValidSymbol(bad)) << bad;
}

// Two forms are accepted: comma-separated "label=number" pairs, or "range a,b", which expands to
// every integer from a to b, each labelled with its own number. Refused: empty text, a missing
// '=', a non-numeric value, an empty label, a trailing comma, a descending range and a range with
// one bound. On refusal the output vector is not checked.
TEST(ListText, LabelledListsAndRangesBecomeScalePoints) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, int>> points;  // empty: refused
    };
    const Case cases[] = {
        {"LP=0,BP=1,HP=2,BYPASS=3", {{"LP", 0}, {"BP", 1}, {"HP", 2}, {"BYPASS", 3}}},
        {"A=0,A+B=1,Off=2", {{"A", 0}, {"A+B", 1}, {"Off", 2}}},
        {"12dB=0,24dB=1", {{"12dB", 0}, {"24dB", 1}}},
        {"range 1,6", {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}}},
        {"range -1,1", {{"-1", -1}, {"0", 0}, {"1", 1}}},
        {"", {}},
        {"LP", {}},
        {"LP=x", {}},
        {"=3", {}},
        {"LP=0,", {}},
        {"range 6,1", {}},
        {"range 1", {}},
    };
    for (const Case& c : cases) {
        std::vector<tqlv2::ScalePoint> got;
        const bool ok = tqlv2::parseListText(c.text, got);
        EXPECT_EQ(ok, !c.points.empty()) << c.text;
        if (!ok) continue;
        ASSERT_EQ(got.size(), c.points.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].label, c.points[i].first) << c.text;
            EXPECT_EQ(got[i].value, c.points[i].second) << c.text;
        }
    }
}

// Each value must read back through `strtof` as the identical float. The text must also contain
// '.' or 'e', because Turtle reads a bare "10" as an integer; 10.0f must print "10.0".
TEST(TtlNumber, ReadsBackAsTheSameFloat) {
    for (float v : {0.0f, 5.0f, 10.0f, -9.0f, 100.0f, 0.25f, 0.1f, -1.0f / 3.0f, 1e-7f, 3.4e38f}) {
        const std::string t = tqlv2::ttlNumber(v);
        EXPECT_EQ(std::strtof(t.c_str(), nullptr), v) << t;
        EXPECT_NE(t.find_first_of(".e"), std::string::npos) << t << " would read as an integer";
    }
    EXPECT_EQ(tqlv2::ttlNumber(10.0f), "10.0");
}

class PortMapBuild : public ::testing::Test {
protected:
    // Pin fields in order: index, direction, datatype, name, default text, list text. One of each
    // port kind.
    std::vector<tqlv2::PinInfo> pins = {
        {0, dirIn, dtAudio, "In", "0", ""},
        {1, dirIn, dtAudio, "Level", "5", ""},
        {2, dirIn, dtEnum, "Shape", "1", "Soft=0,Hard=1"},
        {3, dirOut, dtAudio, "Out", "", ""},
    };
    // "In" is the one signal input, and "Level" gets the range 0..10. "Shape" has no range here;
    // its range comes from its list.
    tqlv2::PluginFacts facts{"Test", "tq_test", "FilterPlugin", {"In"}, {{"Level", 0.0f, 10.0f}}};
};

// Port index and pin index match one for one. A list port's minimum and maximum come from its
// lowest and highest list number (0 and 1 here).
TEST_F(PortMapBuild, OnePortPerPinInPinOrder) {
    tqlv2::PortMap map;
    std::string error;
    ASSERT_TRUE(map.build(pins, facts, error)) << error;
    ASSERT_EQ(map.ports().size(), 4u);
    const tqlv2::PortKind kinds[] = {tqlv2::PortKind::AudioIn, tqlv2::PortKind::Control, tqlv2::PortKind::List,
                                     tqlv2::PortKind::AudioOut};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(map.ports()[i].index, i);
        EXPECT_EQ(map.ports()[i].pin, static_cast<int32_t>(i));
        EXPECT_EQ(map.ports()[i].kind, kinds[i]);
    }
    const tqlv2::Lv2Port& level = map.ports()[1];
    EXPECT_EQ(level.defaultValue, 5.0f);
    EXPECT_EQ(level.maximum, 10.0f);
    const tqlv2::Lv2Port& shape = map.ports()[2];
    EXPECT_EQ(shape.defaultValue, 1.0f);
    EXPECT_EQ(shape.minimum, 0.0f);
    EXPECT_EQ(shape.maximum, 1.0f);
    // A list port takes the nearest list number, whatever the host sends.
    const std::pair<float, int16_t> values[] = {{0.0f, 0},  {1.0f, 1}, {0.4f, 0}, {0.6f, 1},
                                                {-5.0f, 0}, {7.0f, 1}, {NAN, 1}};
    // Values between numbers round to the nearer one, and values beyond either end clamp to it.
    // NaN gives 1 here.
    for (const auto& [v, n] : values) EXPECT_EQ(tqlv2::listValue(shape, v), n) << v;
}

// Each case changes one thing in a copy of the fixture's pins or facts. `build` must then return
// false and fill `error`. In "two pins with one symbol", "Out" renamed to "level" gets the symbol
// "level", the same as "Level".
TEST_F(PortMapBuild, RefusesWhatCannotBecomeAPort) {
    struct Case {
        const char* why;
        void (*change)(std::vector<tqlv2::PinInfo>&, tqlv2::PluginFacts&);
    };
    const Case cases[] = {
        {"control without a range", [](auto&, auto& f) { f.ranges.clear(); }},
        {"signal pin missing", [](auto&, auto& f) { f.signalInputs.push_back("Side"); }},
        {"default outside its range", [](auto& p, auto&) { p[1].defaultText = "12"; }},
        {"list default not in the list", [](auto& p, auto&) { p[2].defaultText = "4"; }},
        {"unreadable list", [](auto& p, auto&) { p[2].listText = "Soft,Hard"; }},
        {"MIDI pin", [](auto& p, auto&) { p[0].datatype = dtMidi; }},
        {"two pins with one symbol", [](auto& p, auto&) { p[3].name = "level"; }},
    };
    for (const Case& c : cases) {
        auto p = pins;
        auto f = facts;
        c.change(p, f);
        tqlv2::PortMap map;
        std::string error;
        EXPECT_FALSE(map.build(p, f, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

// `findFacts` must return the address of the same entry in `allFacts` for each unique id, and
// nullptr for a name not in the catalog.
TEST(PluginCatalog, FourModulesUnderOneNamespace) {
    ASSERT_EQ(tqlv2::allFacts().size(), 4u);
    for (const tqlv2::PluginFacts& f : tqlv2::allFacts()) {
        EXPECT_EQ(tqlv2::pluginUri(f).rfind("urn:tq-modules:", 0), 0u);
        EXPECT_EQ(tqlv2::findFacts(f.uniqueId), &f);
        for (const tqlv2::ControlRange& r : f.ranges) EXPECT_LT(r.minimum, r.maximum) << r.pin;
    }
    EXPECT_EQ(tqlv2::findFacts("Midi Learn"), nullptr);
}

}  // namespace
