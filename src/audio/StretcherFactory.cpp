/*
 * Builds the stretcher for the chosen engine: the Finer one only when Rubber Band is compiled in
 * and it has not been withheld at run time, the Standard one in every other case.
 */
#include "audio/StandardStretcher.h"
#include "audio/Stretcher.h"

#if BRIVANO_HAVE_RUBBERBAND
#include "audio/FinerStretcher.h"
#endif

#include <atomic>

namespace brivano::audio {

namespace {

// Written by withholdFinerStretch() and read when a stretcher is made; relaxed order, as it guards
// no other data.
std::atomic<bool> g_finerWithheld{false};

} // namespace

bool finerStretchAvailable() {
    return BRIVANO_HAVE_RUBBERBAND != 0 && !g_finerWithheld.load(std::memory_order_relaxed);
}

void withholdFinerStretch(bool withheld) {
    g_finerWithheld.store(withheld, std::memory_order_relaxed);
}

std::unique_ptr<Stretcher> makeStretcher(StretchEngine engine) {
#if BRIVANO_HAVE_RUBBERBAND
    if (engine == StretchEngine::Finer && finerStretchAvailable())
        return std::make_unique<FinerStretcher>();
#else
    (void)engine;
#endif
    return std::make_unique<StandardStretcher>();
}

} // namespace brivano::audio
