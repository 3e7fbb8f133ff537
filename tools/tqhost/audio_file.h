// Interleaved 32-bit float audio files through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace tqtool {

struct AudioData {
    int channels = 0;
    int sampleRate = 0;
    long long frames = 0;
    std::vector<float> samples;  // interleaved
};

// Both return false and say why in `error`.
bool readAudio(const std::string& path, AudioData& out, std::string& error);
bool writeAudio(const std::string& path, const AudioData& data, std::string& error);

}  // namespace tqtool
