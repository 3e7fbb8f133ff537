// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tqtest {

class TempDir {
public:
    // Tries up to 100 random names under the system temporary folder. create_directory reports
    // false when the name already exists, and the error_code overload keeps failures from
    // throwing. If every attempt fails, dir_ stays empty and valid() returns false.
    TempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("tq_midilearn_" + std::to_string(rd()) + "_" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                dir_ = candidate;
                break;
            }
        }
    }
    // Removes the folder and everything in it. Any error is dropped, so the destructor never
    // throws, and an object that never got a folder removes nothing.
    ~TempDir() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    // Copying is disabled so that two objects can never remove the same folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool valid() const { return !dir_.empty(); }
    std::string path() const { return dir_.string(); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    // A file that cannot be opened gives an empty vector.
    static std::vector<uint8_t> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

private:
    std::filesystem::path dir_;
};

// Builds 129 entries in which entry i holds i, covering 0 through 128.
inline std::vector<uint8_t> identityMap() {
    std::vector<uint8_t> m(129);
    for (int i = 0; i < 129; ++i) m[i] = static_cast<uint8_t>(i);
    return m;
}

}  // namespace tqtest
