// Identity and pin table of every deliverable in dist/, against golden rows: the module
// properties, the record's magic, the records that makeModule makes and refuses, every pin
// table entry, the pins of the audio side and the refusal of indices outside the table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;

namespace {

// Expected in sdkVersion of every deliverable's module properties.
constexpr int32_t kVersion = 2230;
// Expected in the magic field of each user-interface record that makeModule returns.
constexpr int32_t kGuiRecordMagic = 0x5451504D;

// One pin table entry; a null text is a null pointer in the entry.
struct PinGolden {
    const char* name;
    int32_t direction, datatype;
    // Compared through expectText. A null here demands a null pointer in the entry, not an empty
    // string.
    const char* defaultText;
    const char* listText;
    // Compared exactly. The pinFlagGuiOnly bit also decides whether the entry is counted on the
    // audio side.
    int32_t flags;
    // Only whether the entry's variable pointer is null is compared, never its address.
    bool variable;  // the entry names a variable of the audio side
};

struct DeliverableGolden {
    const char* file;
    const char* name;
    // This can differ from name, as it does for the phaser, so both are checked separately.
    const char* uniqueId;
    const char* about;
    // Values at or above 0x80000000 are cast so that the signed field holds the same bits.
    int32_t magic;
    bool gui;           // makeModule makes a user-interface record
    int32_t audioPins;  // pins of the audio side: the entries without pinFlagGuiOnly
    // Rows are in table order: row i is checked against pin table entry i.
    std::vector<PinGolden> pins;
};

// Lets gtest print a parameter as its file name in failure messages instead of dumping the
// struct's bytes.
std::ostream& operator<<(std::ostream& os, const DeliverableGolden& d) { return os << d.file; }

// The two ladder filters share mode lists except for the last label, Off versus None, so each
// filter keeps its own text.
const char kInputModes1[] = "A=0,A+B=1,Off=2";
const char kInputModes2[] = "A=0,A+B=1,None=2";
const char kFiltModes[] = "LP=0,BP=1,HP=2,BYPASS=3";
const char kSteepness[] = "12dB=0,24dB=1";

// Example of audioPins: tq_format.tqm has five entries, but only "Value" lacks pinFlagGuiOnly, so
// it has 1. tq_midilearn.tqm has 3: Midi In, Midi Out and File Name.
const DeliverableGolden kDeliverables[] = {
    {"tq_format.tqm",
     "Text Format",
     "Text Format",
     "by ZORVA",
     0x2AE8C308,
     true,
     1,
     {
         {"Value", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Text In", dirIn, dtText, nullptr, nullptr, pinFlagGuiOnly, true},
         {"Text Out", dirOut, dtText, nullptr, nullptr, pinFlagGuiOnly, true},
         {"Mode", dirIn, dtEnum, "0", "Normal=0,Percent=1,Hertz=2,Decibel=3", pinFlagGuiOnly, true},
         {"Trigger", dirIn, dtBool, nullptr, nullptr, pinFlagGuiOnly, false},
     }},
    {"tq_ladderdual.tqm",
     "RidoZudadoDude",
     "RidoZudadoDude",
     "by Tebbo",
     static_cast<int32_t>(0xE830FF04),
     false,
     21,
     {
         {"Input1 L", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Input1 R", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Cutoff1", dirIn, dtAudio, "5", nullptr, 0, true},
         {"Resonance1", dirIn, dtAudio, "0", nullptr, 0, true},
         {"Drive1", dirIn, dtAudio, "10", nullptr, 0, true},
         {"Gain1", dirIn, dtAudio, "10", nullptr, 0, true},
         {"InputMode1", dirIn, dtEnum, "0", kInputModes1, 0, true},
         {"FiltMode1", dirIn, dtEnum, "0", kFiltModes, 0, true},
         {"Steepness1", dirIn, dtEnum, "0", kSteepness, 0, true},
         {"Input2 L", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Input2 R", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Cutoff2", dirIn, dtAudio, "5", nullptr, 0, true},
         {"Resonance2", dirIn, dtAudio, "0", nullptr, 0, true},
         {"Drive2", dirIn, dtAudio, "10", nullptr, 0, true},
         {"Gain2", dirIn, dtAudio, "10", nullptr, 0, true},
         {"InputMode2", dirIn, dtEnum, "0", kInputModes2, 0, true},
         {"FiltMode2", dirIn, dtEnum, "0", kFiltModes, 0, true},
         {"Steepness2", dirIn, dtEnum, "0", kSteepness, 0, true},
         {"Distortion", dirIn, dtEnum, "0", "2Stage=0,5Stage=1", 0, true},
         {"Output L", dirOut, dtAudio, nullptr, nullptr, 0, true},
         {"Output R", dirOut, dtAudio, nullptr, nullptr, 0, true},
     }},
    {"zv_clipper.tqm",
     "ZV_Clipper_S",
     "ZV_Clipper_S",
     "by ZORVA",
     static_cast<int32_t>(0x840FC085),
     false,
     7,
     {
         {"Input1", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Input2", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Amount", dirIn, dtAudio, "0", nullptr, 0, true},
         {"Dry/Wet", dirIn, dtAudio, "0", nullptr, 0, true},
         {"Mode", dirIn, dtEnum, "0", "Simple=0,Fold=1,Sine=2,InvSqrt=3,SqrAbs=4,Clip=5", 0, true},
         {"Output1", dirOut, dtAudio, nullptr, nullptr, 0, true},
         {"Output2", dirOut, dtAudio, nullptr, nullptr, 0, true},
     }},
    {"tq_phaser.tqp",
     "Phaser",
     "ZORVA_Phaser",
     "by ZORVA",
     0x4D8B0C45,
     false,
     11,
     {
         {"Input L", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Input R", dirIn, dtAudio, "0", nullptr, 512, true},
         {"CenterFreq L", dirIn, dtAudio, "5", nullptr, 512, true},
         {"CenterFreq R", dirIn, dtAudio, "5", nullptr, 512, true},
         {"Spread", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Feedback", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Depth", dirIn, dtAudio, "10", nullptr, 512, true},
         {"StereoWidth", dirIn, dtAudio, "10", nullptr, 512, true},
         {"Stages", dirIn, dtEnum, "3", "range 1,6", 512, true},
         {"Output L", dirOut, dtAudio, nullptr, nullptr, 0, true},
         {"Output R", dirOut, dtAudio, nullptr, nullptr, 0, true},
     }},
    {"tq_midilearn.tqm",
     "Midi Learn",
     "ZORVAMidiLearn",
     "by ZORVA",
     static_cast<int32_t>(0xE8884D89),
     true,
     3,
     {
         {"Midi In", dirIn, dtMidi, nullptr, nullptr, 0, false},
         {"Midi Out", dirOut, dtMidi, nullptr, nullptr, 0, false},
         {"File Name", dirSetting, dtText, "MidiLearnCC.dat", nullptr, 16, true},
         {"Learn", dirIn, dtFloat, nullptr, nullptr, pinFlagGuiOnly, false},
         {"Reset All", dirIn, dtFloat, nullptr, nullptr, pinFlagGuiOnly, false},
         {"Comm", dirOut, dtInt, nullptr, nullptr, pinFlagGuiOnly, false},
     }},
    {"tq_reverb.tqp",
     "ZAzidoz",
     "ZAzidoz",
     "by ZORVA",
     0x098A098B,
     false,
     9,
     {
         {"Input L", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Input R", dirIn, dtAudio, "0", nullptr, 512, true},
         {"RoomSize", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Damp", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Width", dirIn, dtAudio, "0", nullptr, 512, true},
         {"PreDelay", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Dry/Wet", dirIn, dtAudio, "0", nullptr, 512, true},
         {"Output L", dirOut, dtAudio, nullptr, nullptr, 0, true},
         {"Output R", dirOut, dtAudio, nullptr, nullptr, 0, true},
     }},
    {"Module.dll",
     "HostTempo",
     "ZORVA_HostTempo",
     "ZORVA",
     static_cast<int32_t>(0xE024C8FE),
     false,
     1,
     {
         {"Tempo Out", dirOut, dtAudio, nullptr, nullptr, 0, true},
     }},
    {"tq_dblclickspring.tqm",
     "DoubleClickSpring",
     "DoubleClickSpring",
     "by ZORVA",
     0x0111C005,
     true,
     1,
     {
         {"DoubleClick Time", dirIn, dtAudio, "0.35", nullptr, 0, true},
         {"MouseDown", dirIn, dtBool, nullptr, nullptr, pinFlagGuiOnly, false},
         {"Spring Value", dirIn, dtFloat, "0.5", nullptr, pinFlagGuiOnly, true},
         {"Normalized Value", dirOut, dtFloat, nullptr, nullptr, pinFlagGuiOnly, false},
     }},
};

// With a golden text, contents are compared, so a different pointer holding equal text passes.
// Without one, the pointer itself must be null.
void expectText(const char* actual, const char* golden, const char* what) {
    if (golden) {
        EXPECT_STREQ(actual, golden) << what;
    } else {
        EXPECT_EQ(actual, nullptr) << what;
    }
}

class Identity : public tqtest::PluginFixture, public ::testing::WithParamInterface<DeliverableGolden> {
protected:
    // PluginFixture loads the file named by the current parameter, which GetParam already gives
    // inside the constructor.
    Identity() : PluginFixture(GetParam().file) {}
};

TEST_P(Identity, PropertiesAndRecords) {
    const DeliverableGolden& d = GetParam();
    ModuleProperties props{};
    // Module index 0 must answer 1 and fill the properties.
    ASSERT_EQ(library->getModuleProperties(0, &props), 1);
    EXPECT_STREQ(props.name, d.name);
    EXPECT_STREQ(props.uniqueId, d.uniqueId);
    EXPECT_STREQ(props.about, d.about);
    EXPECT_EQ(props.sdkVersion, kVersion);

    HostInstance host(*library);
    ASSERT_TRUE(host.valid());
    // The magic comes from the instance record that HostInstance opened, not from the
    // user-interface record.
    EXPECT_EQ(host.record()->magic, d.magic);

    // Type 2 asks for the user-interface record. The last argument, 5, must come back unchanged in
    // hostHandle.
    auto* gui = static_cast<GuiRecord*>(library->makeModule(0, 2, nullptr, 5));
    if (d.gui) {
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->magic, kGuiRecordMagic);
        EXPECT_EQ(gui->hostHandle, 5);
        // The record just made is closed through its own dispatcher entry, and the close must
        // answer 1.
        EXPECT_EQ(gui->dispatcherEntry(gui, guiClose, 0, 0, nullptr, 0.0f), 1);
    } else {
        EXPECT_EQ(gui, nullptr);
    }
    // Other types and indices make nothing.
    for (int32_t type : {0, 3}) EXPECT_EQ(library->makeModule(0, type, nullptr, 0), nullptr) << "type " << type;
    // Index 1 is refused, since only index 0 yields a module here.
    EXPECT_EQ(library->makeModule(1, 1, nullptr, 0), nullptr);
}

TEST_P(Identity, PinTableMatchesItsGoldenRows) {
    const DeliverableGolden& d = GetParam();
    HostInstance host(*library);
    ASSERT_TRUE(host.valid());
    // This assertion guards the loop, which indexes the golden rows and the table with the same i.
    ASSERT_EQ(host.table().size(), d.pins.size());
    std::vector<std::string> audioSide;
    for (std::size_t i = 0; i < d.pins.size(); ++i) {
        const PinGolden& g = d.pins[i];
        const PinProperties& p = host.table()[i].raw;
        // Tags every failure inside the loop with the pin index and name.
        SCOPED_TRACE(testing::Message() << "pin " << i << " " << g.name);
        EXPECT_STREQ(p.name, g.name);
        EXPECT_EQ(p.direction, g.direction);
        EXPECT_EQ(p.datatype, g.datatype);
        expectText(p.defaultText, g.defaultText, "default text");
        expectText(p.listText, g.listText, "list text");
        EXPECT_EQ(p.flags, g.flags);
        EXPECT_EQ(p.variable != nullptr, g.variable);
        // Collects, in table order, the names of entries without pinFlagGuiOnly to compare against
        // the pins HostInstance built.
        if ((g.flags & pinFlagGuiOnly) == 0) audioSide.push_back(g.name);
    }

    // The audio side has one pin per entry without pinFlagGuiOnly, in table order.
    ASSERT_EQ(host.pinCount(), d.audioPins);
    // Keeps each golden row's audioPins consistent with its own pin rows.
    ASSERT_EQ(audioSide.size(), static_cast<std::size_t>(d.audioPins));
    // Each audio-side pin must carry the name of its entry, in the same order.
    for (int32_t k = 0; k < d.audioPins; ++k) EXPECT_EQ(host.pins()[k].name, audioSide[k]) << k;

    // Outside the table: refused, record untouched.
    const int32_t size = static_cast<int32_t>(d.pins.size());
    // Indices past the end and negative indices, near and far, must all be refused.
    for (int32_t index : {size, size + 1, 100, -1, -100}) {
        PinProperties p{};
        // Flags are preset to 77 and the name is left null, so any write by a refused call would
        // show.
        p.flags = 77;
        // A refused index must answer 0.
        EXPECT_EQ(host.dispatch(dispatchGetPinProperties, index, 0, &p), 0) << index;
        EXPECT_EQ(p.flags, 77) << index;
        EXPECT_EQ(p.name, nullptr) << index;
    }
}

// gtest accepts only letters, digits and underscores in parameter names, so "tq_format.tqm"
// becomes "tq_format_tqm".
INSTANTIATE_TEST_SUITE_P(Dist, Identity, ::testing::ValuesIn(kDeliverables),
                         [](const ::testing::TestParamInfo<DeliverableGolden>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
