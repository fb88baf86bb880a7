// The sound libraries under PortAudio print to standard error while PortAudio probes the devices:
// ALSA reports every card and plugin it cannot open, and JACK reports that no JACK server runs.
// None of it is a fault of the program, so their reporting functions are replaced by ones that
// say nothing. Standard error itself stays open for the program's own diagnostics.
#include "audio/AudioOutput.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace brivano::audio {

namespace {

// Variadic like ALSA's own handler type; what it is given is dropped.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

} // namespace

void SilenceSoundLibraryProbing() {
    snd_lib_error_set_handler(&QuietAlsa);
    jack_set_error_function(&QuietJack);
    jack_set_info_function(&QuietJack);
}

} // namespace brivano::audio
