// Audio files through libsndfile, read and written block by block so that memory stays flat
// whatever the length.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace tqtool {

// Reads interleaved 32-bit float frames. A file whose header promises more audio than it holds
// (a cut-off download, a render that died) is refused, at open or when the data runs out.
class AudioReader {
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    bool open(const std::string& path, std::string& error);
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    long long frames() const { return info_.frames; }
    // Up to `count` frames into `out`; returns how many, 0 at the end, -1 with `error` set when
    // the file ends before its stated length or cannot be read.
    long long read(float* out, long long count, std::string& error);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    long long done_ = 0;
};

// Writes interleaved float frames in the format the file name asks for.
class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // ".wav": 32-bit float, or 16/24-bit integer with `bits`; RF64 when `maxFrames` could carry the
    // data past the 4 GiB a WAV's size fields can count. ".flac": 24-bit, or 16 with `bits`.
    // `bits` 0 chooses the default.
    bool open(const std::string& path, int channels, int sampleRate, int bits, long long maxFrames, std::string& error);
    bool write(const float* interleaved, long long frames, std::string& error);
    bool close(std::string& error);  // flushes; a failure here is a failed write too
    // Samples beyond full scale written so far (an integer format clips them).
    long long clipped() const { return clipped_; }
    long long framesWritten() const { return written_; }
    const std::string& formatName() const { return formatName_; }

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    long long clipped_ = 0;
    long long written_ = 0;
    std::string formatName_;
};

// A whole file in memory, for short ones (diff).
struct AudioData {
    int channels = 0;
    int sampleRate = 0;
    long long frames = 0;
    std::vector<float> samples;  // interleaved
};

// Returns false and says why in `error`.
bool readAudio(const std::string& path, AudioData& out, std::string& error);

}  // namespace tqtool
