// brivano-render: renders an audio file with the player's tempo, pitch, volume, pan, equaliser
// and loop settings into a WAV, FLAC, MP3 or Opus file, through the same engine as the player.
#include "RenderCommandLine.h"
#include "audio/AudioEngine.h"
#include "render/Renderer.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace brivano::render;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = parseRenderOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "brivano-render: %s\n\n%s", error.c_str(), kRenderUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(kRenderUsage, stdout);
        return 0;
    }

    if (options->finer && !brivano::audio::finerStretchAvailable())
        std::fputs("brivano-render: this build has no Finer stretcher; the Standard one is used\n",
                   stderr);

    // Progress only for a person watching: a terminal on stderr.
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    int shown = -1;
    auto progress = [&](double fraction) {
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rRendering %s: %3d%%", options->input.c_str(), percent);
        }
    };
    const RenderResult result =
        showProgress ? renderFile(*options, progress) : renderFile(*options);
    if (showProgress && shown >= 0)
        std::fputc('\n', stderr);
    if (!result.ok) {
        std::fprintf(stderr, "brivano-render: %s\n", result.error.c_str());
        return 1;
    }
    if (result.clippedSamples > 0) {
        std::fprintf(stderr,
                     "brivano-render: %llu samples were beyond full scale and were clipped; "
                     "--float keeps them, or lower --volume\n",
                     static_cast<unsigned long long>(result.clippedSamples));
    }
    return 0;
}
