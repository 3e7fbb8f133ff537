/*
 * Builds and frees the up and down chains of half-band stages. create derives the stage count from
 * the factor, fills both pointer arrays, and keeps the oversampler only if every stage exists. On
 * any failure, destroy releases the partial result.
 */
#include "oversampler.h"

#include <cmath>
#include <cstring>

namespace tq {
namespace clipper {

namespace {

HalfBandStage** createStageArray(int count) {
    void* p = alignedAlloc(sizeof(HalfBandStage*) * static_cast<std::size_t>(count));
    if (!p) return nullptr;
    // Zeroing leaves the entries after a failed create null, so complete and destroyStageArray can
    // walk all count entries.
    std::memset(p, 0, sizeof(HalfBandStage*) * static_cast<std::size_t>(count));
    HalfBandStage** stages = static_cast<HalfBandStage**>(p);
    for (int k = 0; k < count; ++k) {
        stages[k] = HalfBandStage::create();
        if (!stages[k]) break;  // the caller's destroy frees the partial array
    }
    return stages;
}

void destroyStageArray(HalfBandStage** stages, int count) {
    if (!stages) return;
    for (int k = 0; k < count; ++k) HalfBandStage::destroy(stages[k]);
    alignedFree(stages);
}

bool complete(HalfBandStage** stages, int count) {
    if (!stages) return false;
    for (int k = 0; k < count; ++k)
        if (!stages[k]) return false;
    return true;
}

}  // namespace

Oversampler* Oversampler::create(int factor) {
    if (factor < 2) return nullptr;
    Oversampler* os = new (std::nothrow) Oversampler;
    if (!os) return nullptr;
    os->factor = factor;
    // Truncates log2 of factor: 4 gives 2 stages, and a factor of 6 (about 2.58) also gives 2.
    os->stageCount = static_cast<std::int32_t>(std::log(static_cast<double>(factor)) / std::log(2.0));
    os->down = createStageArray(os->stageCount);
    os->up = createStageArray(os->stageCount);
    // Either array being null, or any null stage in it, sends the whole object through destroy.
    if (!complete(os->down, os->stageCount) || !complete(os->up, os->stageCount)) {
        destroy(os);
        return nullptr;
    }
    return os;
}

void Oversampler::destroy(Oversampler* os) {
    if (!os) return;
    destroyStageArray(os->down, os->stageCount);
    destroyStageArray(os->up, os->stageCount);
    delete os;
}

}  // namespace clipper
}  // namespace tq
