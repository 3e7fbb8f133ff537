// A patch's generated or file-fed signal that drives instance inputs, one block at a time.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio_file.h"

namespace tqtool {

struct SignalSource {
    std::string name, type;
    double frequency = 440.0, level = 0.5, from = 0.0, until = 1e30;
    std::unique_ptr<AudioReader> file;  // read block by block
    int channel = 0;
    std::vector<float> block;  // the latest rendered block

    // Throws PatchError when the file cannot be read.
    void render(long long startFrame, int n, double rate);
    // Live while it still has signal ahead; then it settles at 0.
    bool liveAt(double t) const;

private:
    std::vector<float> fileBlock_;
    double phase_ = 0.0;
    std::mt19937 rng_{1};
};

}  // namespace tqtool
