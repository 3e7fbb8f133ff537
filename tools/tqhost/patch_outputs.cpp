/*
 * Handles the output side of a patch run: the output folder, one AudioWriter per output file, and
 * the optional MIDI log. AudioOutputs opens its writers in order and records each in StartedFiles,
 * so a failed run can delete them. Each block, it copies every channel's buffer into one
 * interleaved block and writes the first n frames. Faults are thrown as PatchError.
 */
#include "patch_outputs.h"

#include <filesystem>

namespace tqtool {

namespace fs = std::filesystem;

void StartedFiles::removeAll() const {
    for (const std::string& path : paths_) {
        std::error_code ec;
        // Errors are ignored: removal is a best effort after a failed run.
        fs::remove(path, ec);
    }
}

void makeOutputFolder(const std::string& outDir) {
    if (outDir.empty()) return;
    std::error_code ec;
    // The result of create_directories is not examined; whether the folder exists afterwards
    // decides.
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, ec)) throw PatchError{"cannot make the output folder " + outDir};
}

AudioOutputs::AudioOutputs(const PatchDescription& patch) : patch_(patch) {}

void AudioOutputs::open(StartedFiles& started) {
    for (const OutputFile& output : patch_.outputs) {
        File f{&output, std::make_unique<AudioWriter>(), {}};
        std::string error;
        // bits.get() rethrows here any fault stored while the patch was read.
        if (!f.writer->open(output.path, static_cast<int>(output.channels.size()), static_cast<int>(patch_.rate),
                            output.bits.get(), patch_.frames, error))
            throw PatchError{output.where + ": " + error};
        // Recorded only once the writer has opened the file.
        started.add(output.path);
        f.interleaved.resize(static_cast<size_t>(patch_.block) * output.channels.size());
        files_.push_back(std::move(f));
    }
}

void AudioOutputs::writeBlock(int n) {
    for (File& f : files_) {
        const std::vector<Endpoint>& channels = f.output->channels;
        for (size_t ch = 0; ch < channels.size(); ++ch) {
            const Endpoint& e = channels[ch];
            const float* b = e.isSource() ? patch_.sources.at(e.source).block.data()
                                          : patch_.instances[e.instance].host->buffer(e.pin);
            // Frames are interleaved: with two channels, frame 3 of channel 1 lands at index 7.
            for (int i = 0; i < n; ++i) f.interleaved[static_cast<size_t>(i) * channels.size() + ch] = b[i];
        }
        std::string error;
        if (!f.writer->write(f.interleaved.data(), n, error)) throw PatchError{error};
    }
}

long long AudioOutputs::clipped() const {
    long long total = 0;
    for (const File& f : files_) total += f.writer->clipped();
    return total;
}

void AudioOutputs::close(bool quiet) {
    for (File& f : files_) {
        std::string error;
        if (!f.writer->close(error)) throw PatchError{error};
        if (quiet) continue;
        std::printf("wrote %s (%s)%s\n", f.output->path.c_str(), f.writer->formatName().c_str(),
                    f.writer->clipped()
                        ? (": " + std::to_string(f.writer->clipped()) + " sample(s) beyond full scale").c_str()
                        : "");
    }
}

void MidiLog::open(const std::string& path) {
    path_ = path;
    file_.reset(std::fopen(path_.c_str(), "w"));
    if (!file_) throw PatchError{"midi_log: cannot write " + path_};
}

void MidiLog::write(const std::string& instance, int32_t clock, int32_t message) {
    // Only the low three bytes are printed, as six hex digits.
    if (file_) std::fprintf(file_.get(), "%s %d raw 0x%06X\n", instance.c_str(), clock, message & 0xFFFFFF);
}

void MidiLog::close() {
    // release() hands the FILE to fclose so the deleter does not close it a second time; with no
    // log open, nothing happens.
    if (file_ && std::fclose(file_.release()) != 0) throw PatchError{"midi_log: cannot write " + path_};
}

}  // namespace tqtool
