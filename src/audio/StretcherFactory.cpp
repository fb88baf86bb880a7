#include "audio/StandardStretcher.h"
#include "audio/Stretcher.h"

#if BRIVANO_HAVE_RUBBERBAND
#include "audio/FinerStretcher.h"
#endif

namespace brivano::audio {

bool finerStretchAvailable() {
    return BRIVANO_HAVE_RUBBERBAND != 0;
}

std::unique_ptr<Stretcher> makeStretcher(StretchEngine engine) {
#if BRIVANO_HAVE_RUBBERBAND
    if (engine == StretchEngine::Finer)
        return std::make_unique<FinerStretcher>();
#else
    (void)engine;
#endif
    return std::make_unique<StandardStretcher>();
}

} // namespace brivano::audio
