// The learn state of the MIDI learn module: learning on or off, the source controller last seen
// while learning and the target controller named by the user interface; 0 means none for both.
// A learn completes as soon as both are known while learning is on.
#pragma once

#include <cstdint>

#include "controller_map.h"

class LearnSession {
public:
    void clear() {
        learning_ = false;
        source_ = 0;
        target_ = 0;
    }
    void start() {
        source_ = 0;
        target_ = 0;
        learning_ = true;
    }
    void stop() { learning_ = false; }

    // A control change arrived: while learning, its controller becomes the source. A controller
    // the map has no entry for is never learned.
    void noteSource(int controller) {
        if (learning_ && ControllerMap::covers(controller)) source_ = static_cast<uint8_t>(controller);
    }
    void setTarget(uint8_t controller) { target_ = controller; }

    // With learning on and both parts known: learning ends and the map takes the entry.
    // True when that happened.
    bool tryComplete(ControllerMap& map) {
        if (source_ == 0 || target_ == 0 || !learning_) return false;
        learning_ = false;
        map.set(source_, target_);
        return true;
    }

    bool learning() const { return learning_; }
    uint8_t source() const { return source_; }
    uint8_t target() const { return target_; }

private:
    bool learning_ = false;
    uint8_t source_ = 0;
    uint8_t target_ = 0;
};
