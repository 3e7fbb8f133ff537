#include "audio_file.h"

#include <sndfile.h>

namespace tqtool {

bool readAudio(const std::string& path, AudioData& out, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    out.channels = info.channels;
    out.sampleRate = info.samplerate;
    out.frames = info.frames;
    out.samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
    const sf_count_t got = sf_readf_float(f, out.samples.data(), info.frames);
    sf_close(f);
    out.frames = got;
    out.samples.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    return true;
}

bool writeAudio(const std::string& path, const AudioData& data, std::string& error) {
    SF_INFO info{};
    info.channels = data.channels;
    info.samplerate = data.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        error = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t wrote = sf_writef_float(f, data.samples.data(), data.frames);
    sf_close(f);
    if (wrote != data.frames) {
        error = "short write to " + path;
        return false;
    }
    return true;
}

}  // namespace tqtool
