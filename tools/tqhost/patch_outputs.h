// What a patch run writes: its audio files, block by block, and its MIDI log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio_file.h"
#include "crash_report.h"
#include "patch_description.h"

namespace tqtool {

// Files a run has begun to write: a patch that fails half-way removes them, so that no output
// looks finished.
class StartedFiles {
public:
    void add(const std::string& path) {
        paths_.push_back(path);
        removeOnCrash(path);
    }
    void removeAll() const;

private:
    std::vector<std::string> paths_;
};

// Makes --out-dir (when given) and its parents.
void makeOutputFolder(const std::string& outDir);

// The patch's "outputs": one audio file each, its channels taken from instance buffers or sources.
class AudioOutputs {
public:
    explicit AudioOutputs(const PatchDescription& patch);
    // Opens every file, each one added to `started` as soon as it exists.
    void open(StartedFiles& started);
    // The first n frames of the current block.
    void writeBlock(int n);
    long long clipped() const;  // so far, over all files
    // Prints what was written unless quiet.
    void close(bool quiet);

private:
    struct File {
        const OutputFile* output;  // what the patch asked for
        std::unique_ptr<AudioWriter> writer;
        std::vector<float> interleaved;  // one block
    };
    const PatchDescription& patch_;
    std::vector<File> files_;
};

// "midi_log": the MIDI the instances send, one message a line (instance, clock, message).
class MidiLog {
public:
    void open(const std::string& path);  // the output folder exists by now
    // Nothing when no log is open: a patch need not keep one.
    void write(const std::string& instance, int32_t clock, int32_t message);
    void close();  // a log that could not be written all through is a fault

private:
    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, FileCloser> file_;
    std::string path_;
};

}  // namespace tqtool
