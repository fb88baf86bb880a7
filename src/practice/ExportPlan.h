// Export of what the musician hears: the session's sound values and passage turned into a render
// of its file, and the name a save dialog proposes for the result.
//
// GUI thread only (it reads the session).
#pragma once

#include "audio/AudioEngine.h"
#include "practice/PracticeRoutine.h"
#include "render/RenderOptions.h"

#include <QString>
#include <optional>

namespace brivano::practice {

class PracticeSession;

enum class ExportPassage { WholeFile, LoopRegion };

inline constexpr int kMaxExportRepeats = 99;

// What the export dialog asks.
struct ExportChoice {
    ExportPassage passage = ExportPassage::WholeFile;
    int repeats = 1; // the loop region's passes, 1..kMaxExportRepeats
    render::OutputFormat format = render::OutputFormat::Wav;
    audio::StretchEngine stretcher = audio::StretchEngine::Finer;
};

// The Finer stretcher where the build has it, else the Standard one.
audio::StretchEngine DefaultExportStretcher();

// The pointers enclose a passage to export: the start lies before the end.
bool LoopRegionExportable(const PracticeSession& session);

// The render of the session's file with its tempo, pitch, cents, equaliser, volume and pan into
// `target`, in the format `choice` names. The loop region carries the session's routine as the
// player plays it: its pauses and count-in, and a trainer's tempo for each pass (every pass clean;
// a trainer that stops at its target ends the export there, as it ends playback). Nothing, with the
// reason in `why`, without a file loaded, for a loop region the pointers do not enclose, or a
// target that is the loaded file.
std::optional<render::RenderOptions> ExportRenderOptions(const PracticeSession& session,
                                                         const ExportChoice& choice,
                                                         const QString& target, QString* why);

// What an export of the loop region adds to the passes when `routine` is the session's: "With the
// routine's 2 s pauses, count-in and tempo steps from 70 % to 100 %."; empty when nothing.
QString ExportRoutineNote(const RoutineSettings& routine);

// "<name> (tempo 70 %, pitch +2, cents -15).<ext>": the source's name without its extension and
// the values that differ from neutral; the tempo is always named (as the speed heard, in percent),
// so that the name never equals the source's. Cut so that it fits in a file name (255 bytes).
QString ExportFileName(const QString& sourcePath, double tempo, double pitch, double cents,
                       render::OutputFormat format);

// The file a save dialog's answer names: as it is when its extension names one of the output
// formats (which `format` then becomes), else with the extension of `format` added.
QString ExportTargetPath(const QString& chosen, render::OutputFormat* format);

} // namespace brivano::practice
