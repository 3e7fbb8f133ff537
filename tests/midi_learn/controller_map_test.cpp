// The controller map, its file and the learn state, without a host.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "controller_map.h"
#include "learn_session.h"
#include "map_file.h"
#include "temp_dir.h"

using tqtest::identityMap;
using tqtest::TempDir;

namespace {

int32_t cc(int channel, int controller, int value, int top = 0) {
    return 0xB0 | channel | (controller << 8) | (value << 16) | (top << 24);
}

TEST(ControllerMap, RenumbersControlChangesOnly) {
    ControllerMap map;
    map.set(7, 10);
    map.set(128, 3);
    struct Case {
        int32_t in, out;
        const char* what;
    };
    const Case cases[] = {
        {cc(3, 7, 100), cc(3, 10, 100), "mapped"},
        {cc(15, 8, 127, 0x5A), cc(15, 8, 127), "identity, bits 24..31 dropped"},
        {cc(0, 128, 1), cc(0, 3, 1), "the last entry"},
        {cc(2, 200, 9, 0x7F), cc(2, 200, 9), "no entry: unmapped, bits 24..31 dropped"},
        {cc(1, 255, 0), cc(1, 255, 0), "no entry"},
        {0x7F644090, 0x7F644090, "note on keeps every bit"},
        {static_cast<int32_t>(0xFF0007F8), static_cast<int32_t>(0xFF0007F8), "system message"},
        {0x12340AC2, 0x12340AC2, "program change"},
    };
    for (const Case& c : cases) EXPECT_EQ(midi::renumber(map, c.in), c.out) << c.what;
    EXPECT_EQ(map.entry(-1), -1);
    EXPECT_EQ(map.entry(129), 129);
    map.set(129, 1);  // outside the map: nothing
    map.set(-1, 1);
    for (int i = 0; i < 129; ++i) {
        if (i == 7 || i == 128) continue;
        ASSERT_EQ(map.entries()[i], i) << i;
    }
}

class MapFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.valid()); }
    TempDir dir;
};

TEST_F(MapFile, SaveWritesAll129Bytes) {
    ControllerMap map;
    map.set(7, 10);
    ASSERT_TRUE(map.save(dir.file("m.dat").c_str()));
    auto expected = identityMap();
    expected[7] = 10;
    EXPECT_EQ(TempDir::read(dir.file("m.dat")), expected);
    EXPECT_FALSE(map.save(dir.file("missing/m.dat").c_str()));
}

TEST_F(MapFile, LoadTakesAtMost129BytesAndFillsAShortFileWithIdentity) {
    struct Case {
        std::size_t size;
        const char* what;
    };
    for (const Case c : {Case{0, "empty"}, Case{5, "short"}, Case{129, "exact"}, Case{200, "long"}}) {
        std::vector<uint8_t> bytes(c.size);
        for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<uint8_t>(200 - i);
        TempDir::write(dir.file("m.dat"), bytes);
        ControllerMap map;
        for (int i = 0; i < 129; ++i) map.set(i, 77);  // what the map held before
        ASSERT_TRUE(map.load(dir.file("m.dat").c_str())) << c.what;
        for (int i = 0; i < 129; ++i) {
            const int expected = static_cast<std::size_t>(i) < c.size ? 200 - i : i;
            ASSERT_EQ(map.entry(i), expected) << c.what << " entry " << i;
        }
    }
}

TEST_F(MapFile, AMissingFileLeavesTheMapAlone) {
    ControllerMap map;
    map.set(5, 6);
    EXPECT_FALSE(map.load(dir.file("nothing.dat").c_str()));
    EXPECT_EQ(map.entry(5), 6);
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// A save that cannot complete leaves the old file as it was and no temporary file behind.
TEST_F(MapFile, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
    ControllerMap map;
    map.set(7, 10);
    ASSERT_TRUE(map.save(dir.file("m.dat").c_str()));
    map.set(7, 11);
    EXPECT_FALSE(map.save(dir.file("gone/m.dat").c_str()));  // the folder does not exist
    const std::string tooLong = dir.file(std::string(400, 'x'));
    EXPECT_FALSE(map.save(tooLong.c_str()));
    auto expected = identityMap();
    expected[7] = 10;
    EXPECT_EQ(TempDir::read(dir.file("m.dat")), expected);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"m.dat"});
}

// Two instances with one map: one learns over and over while the other loads. Every load sees a
// whole map, all of one version.
TEST_F(MapFile, AReaderNeverSeesAShortOrMixedMapWhileAWriterSaves) {
    const std::string path = dir.file("shared.dat");
    ControllerMap first;
    ASSERT_TRUE(first.save(path.c_str()));
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0};
#if defined(_WIN32)
    constexpr int kVersions = 150;      // each replace is slow under emulation,
    constexpr int kReaderPause = 3000;  // and so is each open and read
#else
    constexpr int kVersions = 400;
    constexpr int kReaderPause = 200;
#endif
    std::thread writer([&] {
        ControllerMap m;
        for (int version = 0; version < kVersions; ++version) {
            for (int i = 0; i < ControllerMap::kEntries; ++i) m.set(i, static_cast<uint8_t>(version));
            if (!m.save(path.c_str())) ++failedSaves;
        }
        done = true;
    });
    int reads = 0, bad = 0;
    while (!done) {
        uint8_t bytes[200];
        const long got = mapfile::readStart(path.c_str(), bytes, sizeof bytes);
        ++reads;
        const bool oneVersion = std::all_of(bytes, bytes + 129, [&](uint8_t b) { return b == bytes[0]; });
        const bool firstFile = std::equal(bytes, bytes + 129, identityMap().begin());
        if (got != 129 || !(oneVersion || firstFile)) ++bad;
        // Another instance loads now and then, not without a pause: on Windows a replace waits
        // for a reader's handle to close.
        std::this_thread::sleep_for(std::chrono::microseconds(kReaderPause));
    }
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_EQ(failedSaves.load(), 0) << "of " << kVersions << " saves, beside " << reads << " reads";
    EXPECT_GT(reads, 0);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"shared.dat"});
}

TEST(LearnSession, CompletesInEitherOrderOnlyWhileLearning) {
    ControllerMap map;
    LearnSession s;
    s.noteSource(7);  // not learning: ignored
    s.setTarget(10);
    EXPECT_FALSE(s.tryComplete(map));
    EXPECT_EQ(s.source(), 0);

    s.start();
    EXPECT_EQ(s.target(), 0);  // start clears both
    s.noteSource(7);
    EXPECT_FALSE(s.tryComplete(map));
    s.noteSource(9);  // the last control change before the target counts
    s.setTarget(10);
    EXPECT_TRUE(s.tryComplete(map));
    EXPECT_FALSE(s.learning());
    EXPECT_EQ(map.entry(9), 10);
    EXPECT_EQ(map.entry(7), 7);

    s.start();  // after a learn: start clears the source as well as the target
    EXPECT_EQ(s.source(), 0);
    EXPECT_EQ(s.target(), 0);
    s.setTarget(20);
    s.noteSource(0);  // 0 means none
    EXPECT_FALSE(s.tryComplete(map));
    s.noteSource(129);  // no map entry: never learned
    s.noteSource(250);
    EXPECT_FALSE(s.tryComplete(map));
    EXPECT_TRUE(s.learning());
    s.noteSource(128);
    EXPECT_TRUE(s.tryComplete(map));
    EXPECT_EQ(map.entry(128), 20);

    s.start();
    s.noteSource(3);
    s.stop();
    s.setTarget(4);
    EXPECT_FALSE(s.tryComplete(map));
    EXPECT_EQ(map.entry(3), 3);
}

}  // namespace
