/*
 * Wraps libsndfile for the tool. AudioReader opens a file and rejects it if libsndfile's log shows
 * a data chunk shorter than the header states, or if it has no channels or no rate. It then hands
 * out interleaved float frames and counts how many it has delivered. AudioWriter picks WAV, RF64
 * or FLAC and the sample format from the extension and the bits value, counts out-of-range samples
 * as they pass, and reports errors from the final sync and close. readAudio drives one AudioReader
 * to load a whole file into an AudioData, and each class owns one SNDFILE handle that its
 * destructor closes.
 */
#include "audio_file.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace tqtool {

namespace {

// Folds only ASCII A to Z, so ".WAV" and ".wav" compare equal in AudioWriter::open; every other
// byte passes unchanged, whatever the locale.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// libsndfile reads a WAV whose data chunk is shorter than its header says as if it were complete;
// only its log says so ("data : 35280 (should be 400)").
bool headerPromisesMore(SNDFILE* f) {
    // Zeroed so that the std::string built below finds a terminator even when libsndfile writes no
    // log at all.
    char log[8192] = {};
    sf_command(f, SFC_GET_LOG_INFO, log, sizeof log);
    const std::string text(log);
    std::size_t at = 0;
    // Looks only at log lines that begin with "data", because the leading newline keeps a mid-line
    // mention from matching. A shortfall is reported when that line, up to its own newline,
    // contains "should be".
    while ((at = text.find("\ndata", at)) != std::string::npos) {
        const std::size_t end = text.find('\n', at + 1);
        if (text.substr(at, end == std::string::npos ? std::string::npos : end - at).find("should be") !=
            std::string::npos)
            return true;
        // Steps past the five characters of "\ndata" just found, so the next search starts after
        // this match.
        at += 5;
    }
    return false;
}

}  // namespace

AudioReader::~AudioReader() {
    // A reader whose open failed after sf_open still holds that handle, and it is closed here.
    if (file_) sf_close(file_);
}

bool AudioReader::open(const std::string& path, std::string& error) {
    path_ = path;
    std::error_code ec;
    // Checked before libsndfile so that a directory or a missing path gets a plain message;
    // passing ec keeps both filesystem checks from throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read audio file " + path + ": " +
                (std::filesystem::exists(path, ec) ? "not a file" : "no such file");
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) {
        // sf_strerror with no handle gives the error of the last failed sf_open, since there is no
        // handle to ask.
        error = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (headerPromisesMore(file_)) {
        error = "audio file " + path + " is truncated: its header promises more data than it holds";
        return false;
    }
    // Rejected here so that callers can take a frame as channels() floats and use the rate as a
    // real rate.
    if (info_.channels < 1 || info_.samplerate < 1) {
        error = "audio file " + path + " has no channels or no sample rate";
        return false;
    }
    return true;
}

long long AudioReader::read(float* out, long long count, std::string& error) {
    // At done_ equal to the header's frame count the end is reported as 0, not as an error, so a
    // complete file never yields -1.
    if (!file_ || count <= 0 || done_ >= info_.frames) return 0;
    // Asks for no more than the frames still due. For example, with 1000 frames, 900 done and
    // count 256, only 100 are requested.
    const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(std::min(count, info_.frames - done_)));
    // Reached only before the stated end, so a read of nothing here means the data ran out or
    // broke.
    if (got <= 0) {
        error = "audio file " + path_ + " is truncated or corrupt: it ends at frame " + std::to_string(done_) + " of " +
                std::to_string(static_cast<long long>(info_.frames));
        return -1;
    }
    done_ += got;
    return got;
}

AudioWriter::~AudioWriter() {
    if (file_) sf_close(file_);
}

bool AudioWriter::open(const std::string& path, int channels, int sampleRate, int bits, long long maxFrames,
                       std::string& error) {
    path_ = path;
    channels_ = channels;
    // The extension alone chooses the container, and case is ignored, so "mix.FLAC" is written as
    // FLAC.
    const std::string ext = lower(std::filesystem::path(path).extension().string());
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    bool rf64 = false;
    if (ext == ".wav") {
        if (bits != 0 && bits != 16 && bits != 24 && bits != 32) {
            error = "bad --bits " + std::to_string(bits) + " for " + path + " (WAV: 16, 24 or 32)";
            return false;
        }
        // Bytes per sample for the size check below; bits 0 and 32 both mean 4-byte float.
        const int sampleBytes = bits == 0 ? 4 : bits / 8;
        const int sub = bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        // A WAV counts its data in 32 bits; leave room for the header.
        rf64 = static_cast<double>(maxFrames) * channels * sampleBytes > 4294967295.0 - 65536.0;
        // For example, 2 channels of float take 8 bytes a frame, so more than about 536.86 million
        // frames, about 3.4 hours at 44100 Hz, switch to RF64. maxFrames is the most the caller
        // may write, not what it will write.
        info.format = (rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | sub;
        formatName_ = std::string(rf64 ? "RF64" : "WAV") +
                      (bits == 0 || bits == 32 ? " 32-bit float" : " " + std::to_string(bits) + "-bit");
    } else if (ext == ".flac") {
        if (bits != 0 && bits != 16 && bits != 24) {
            error = "bad --bits " + std::to_string(bits) + " for " + path + " (FLAC: 16 or 24)";
            return false;
        }
        info.format = SF_FORMAT_FLAC | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        // FLAC with bits 0 is written as 24-bit, so the name says 24.
        formatName_ = "FLAC " + std::to_string(bits == 0 ? 24 : bits) + "-bit";
    } else {
        error = "cannot tell the format of " + path + " from its name (use .wav or .flac)";
        return false;
    }
    // Asked before sf_open, so a combination libsndfile cannot write leaves no file on disk.
    if (!sf_format_check(&info)) {
        error = "cannot write " + path + " as " + formatName_ + " with " + std::to_string(channels) +
                " channel(s) at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        error = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (rf64) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);  // a short render stays a WAV
    // Integer formats clip at full scale rather than wrap around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool AudioWriter::write(const float* interleaved, long long frames, std::string& error) {
    if (!file_) {
        error = "audio file " + path_ + " is not open";
        return false;
    }
    // frames times channels_ is the sample count of the interleaved block. The negated test counts
    // NaN as well as anything beyond plus or minus 1, since every comparison with NaN is false.
    const long long n = frames * channels_;
    for (long long i = 0; i < n; ++i)
        if (!(std::fabs(interleaved[i]) <= 1.0f)) ++clipped_;
    const sf_count_t wrote = sf_writef_float(file_, interleaved, static_cast<sf_count_t>(frames));
    // A partial write counts as a failure, and written_ grows only by fully written blocks.
    if (wrote != frames) {
        error = "cannot write audio file " + path_ + ": " + sf_strerror(file_);
        return false;
    }
    written_ += wrote;
    return true;
}

bool AudioWriter::close(std::string& error) {
    if (!file_) return true;
    // Flushes first, so that an error raised while writing out buffered data is seen by sf_error
    // before the handle goes away.
    sf_write_sync(file_);
    const int err = sf_error(file_);
    const int closed = sf_close(file_);
    // Cleared before any error is reported, so a second close or the destructor never closes the
    // handle again.
    file_ = nullptr;
    if (err != SF_ERR_NO_ERROR || closed != 0) {
        // Prefers the error seen before closing, and otherwise uses the code sf_close returned.
        error = "cannot finish audio file " + path_ + ": " + sf_error_number(err != 0 ? err : closed);
        return false;
    }
    return true;
}

bool readAudio(const std::string& path, AudioData& out, std::string& error) {
    AudioReader reader;
    if (!reader.open(path, error)) return false;
    out.channels = reader.channels();
    out.sampleRate = reader.sampleRate();
    out.frames = reader.frames();
    // Zero-filled to the header's length, so any frames not read stay silent.
    out.samples.assign(static_cast<std::size_t>(out.frames) * static_cast<std::size_t>(out.channels), 0.0f);
    for (long long at = 0; at < out.frames;) {
        const long long got = reader.read(out.samples.data() + at * out.channels, out.frames - at, error);
        if (got < 0) return false;
        // read() returns 0 only once its stated end is reached or nothing is asked for, so this
        // stop guards the loop from spinning.
        if (got == 0) break;
        at += got;
    }
    return true;
}

}  // namespace tqtool
