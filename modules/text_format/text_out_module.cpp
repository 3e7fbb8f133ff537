/*
 * Forwards input samples to the interface object while the trigger is on. The host runs whichever
 * process function is selected, one call per block. After open that is processSleeping. The first
 * pin-status change sends the initialise message, and later changes switch to single or streaming
 * sending, depending on the status of "Value". The interface's initialise reply and its trigger
 * messages set sending_, which both send functions check.
 */
#include "text_out_module.h"

#include <atomic>
#include <cstring>

#include "text_format_ids.h"

using namespace textformat;

namespace {

// Counts streaming-send blocks across every instance of the library, possibly on different
// threads; relaxed is enough since it only spaces the messages out.
std::atomic<uint32_t> g_blockCounter{0};

const char* const kModeList = "Normal=0,Percent=1,Hertz=2,Decibel=3";

}  // namespace

TextOutModule::TextOutModule(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

bool TextOutModule::getPinProperties(int32_t index, PinProperties& props) {
    static const PinRow kPins[pinTableSize] = {
        {"Value", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
        {"Text In", dirIn, dtText, nullptr, nullptr, pinFlagGuiOnly},
        {"Text Out", dirOut, dtText, nullptr, nullptr, pinFlagGuiOnly},
        {"Mode", dirIn, dtEnum, "0", kModeList, pinFlagGuiOnly},
        {"Trigger", dirIn, dtBool, nullptr, nullptr, pinFlagGuiOnly},
    };
    // Same order as kPins; Trigger has no variable, since its state reaches this object only as
    // messages.
    void* const variables[pinTableSize] = {&valueBuffer_, &textInField_, &textOutField_, &modeField_, nullptr};
    return describePin(kPins, variables, index, props);
}

void TextOutModule::open() {
    TQModule_base::open();
    // Reopening restarts the protocol: the module sleeps until the next status change sends a new
    // initialise message.
    setProcessFunction<&TextOutModule::processSleeping>();
    started_ = false;
    sending_ = false;
}

void TextOutModule::onPinStatusChanged(TQPin&) { valueStatusChanged(); }

void TextOutModule::valueStatusChanged() {
    if (!started_) {
        int32_t zero = 0;
        // This first call does not read the status of "Value". The send process is picked only on
        // a later status change or trigger message.
        callHost(hostSendGuiMessage, sizeof zero, msgInitialise, &zero);
        started_ = true;
        sending_ = false;
        return;
    }
    // Before open there is no pin "Value": its signal counts as settled.
    const bool streaming = pinCount() > pinValue && pin(pinValue).getStatus() == statusStreaming;
    if (streaming)
        setProcessFunction<&TextOutModule::processStreamingSend>();
    else
        setProcessFunction<&TextOutModule::processSingleSend>();
}

void TextOutModule::onGuiMessage(int32_t id, int32_t size, void* data) {
    switch (id) {
        case msgTriggerOn:
            // Picks the process function again, so a settled input gets its single send once
            // sending_ is on. Before the first status change, this call only starts the initialise
            // exchange.
            valueStatusChanged();
            sending_ = true;
            break;
        case msgTriggerOff:
            valueStatusChanged();
            sending_ = false;
            break;
        case msgInitialise: {
            int32_t trigger = 0;
            if (data != nullptr && size >= static_cast<int32_t>(sizeof trigger))
                std::memcpy(&trigger, data, sizeof trigger);
            // Only exactly 1 turns sending on; a missing or short payload counts as 0.
            sending_ = trigger == 1;
            break;
        }
        default:
            break;
    }
}

void TextOutModule::sendValue(int32_t offset) {
    // With no buffer bound there is nothing to send; otherwise only the sample at the block's
    // offset is sent.
    if (valueBuffer_ == nullptr) return;
    float x = valueBuffer_[offset];
    callHost(hostSendGuiMessage, sizeof x, msgValue, &x);
}

void TextOutModule::processSleeping(int32_t, int32_t) { sleep(); }

void TextOutModule::processSingleSend(int32_t offset, int32_t) {
    if (sending_) sendValue(offset);
    // After one send it sleeps; only a later status change or trigger message selects a process
    // function again.
    sleep();
}

void TextOutModule::processStreamingSend(int32_t offset, int32_t) {
    // While off, the shared counter does not advance.
    if (!sending_) return;
    // The counter is shared by all instances, so each streaming instance sees only some of the
    // counts. An instance running alone sends on its blocks 0, 4, 8 and so on.
    const uint32_t before = g_blockCounter.fetch_add(1, std::memory_order_relaxed);
    if (before % kStreamingPeriod == 0) sendValue(offset);
}
