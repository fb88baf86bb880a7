/*
 * Turns a practice session and the export dialog's choice into render options, and names the
 * output file. ExportRenderOptions checks the session and target, then copies the sound values.
 * For the loop region it also adds the repeat count and, through AddRoutine, the engine routine.
 * When the trainer is on, AddRoutine also adds a tempo for each pass, worked out ahead by running
 * a SpeedTrainer with every pass clean. ExportFileName and ExportTargetPath build the proposed
 * name and the final path, and ExportRoutineNote words what the routine adds.
 */
#include "practice/ExportPlan.h"

#include "practice/PracticeSession.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <thread>

namespace brivano::practice {

namespace {

// The longest file name most file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

// "+2", "-15", "0", "+2.5": a sign on every non-zero value.
QString Signed(double value) {
    // Six significant digits with no trailing zeros: 2.0 gives "2", 2.5 gives "2.5". A negative
    // value already carries its minus and zero gets no sign.
    const QString number = QString::number(value, 'g', 6);
    return value > 0 ? QLatin1Char('+') + number : number;
}

// `name` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString CutToBytes(QString name, int bytes) {
    // The name is re-encoded each round and chop removes one UTF-16 unit. If that leaves a lone
    // high surrogate, the second chop removes it too, so a character outside the BMP goes whole.
    // Example: "ab€" is 5 bytes; cut to 3, one chop gives "ab".
    while (!name.isEmpty() && name.toUtf8().size() > bytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name;
}

bool SameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath resolves links but is empty for a missing file, so it is compared only
    // when both exist; otherwise absolute paths are compared.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

void AddRoutine(const RoutineSettings& settings, render::RenderOptions& o) {
    if (IsPlain(settings))
        return;
    // The export's own number of passes holds, not the routine's.
    o.routine = EngineRoutine(settings, 0);
    if (!settings.trainerOn)
        return;
    SpeedTrainer trainer;
    trainer.start(settings);
    // Each pass takes the trainer's current tempo, then counts as clean. Example: start -30,
    // target 0, step 10, one clean pass per step, stop on, 99 repeats. The tempos are -30, -20,
    // -10, 0; at 0 lastPassIfClean is true, so repeat becomes 4. Without stop, the remaining
    // passes hold the target.
    for (int pass = 0; pass < o.repeat; ++pass) {
        o.passTempos.push_back(trainer.tempo());
        const bool last = trainer.lastPassIfClean();
        trainer.passEnded();
        if (last) {
            o.repeat = pass + 1;
            break;
        }
    }
    // The loop ran at least once because repeats were checked to be 1 or more, so front() has a
    // value; the first pass's tempo replaces the session's.
    o.tempoPercent = o.passTempos.front();
}

QString Percent(int tempo) {
    // The slider's offset made absolute: -30 gives "70 %".
    return QString::number(100 + tempo) + QStringLiteral(" %");
}

} // namespace

QString ExportRoutineNote(const RoutineSettings& r) {
    QStringList parts;
    if (r.pauseSeconds > 0.0)
        parts << QString::number(r.pauseSeconds, 'g', 3) + QStringLiteral(" s pauses");
    if (r.countInClicks > 0)
        parts << (r.countInEveryPass ? QStringLiteral("count-in")
                                     : QStringLiteral("count-in before the first pass"));
    if (r.trainerOn)
        parts << QStringLiteral("tempo steps from ") + Percent(r.trainerStart) +
                     QStringLiteral(" to ") + Percent(r.trainerTarget);
    if (parts.isEmpty())
        return {};
    // The last part is joined with " and ", the others with commas: three parts give "a, b and c",
    // and one part stands alone.
    const QString last = parts.takeLast();
    const QString list =
        parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return QStringLiteral("With the routine's ") + list + QLatin1Char('.');
}

audio::StretchEngine DefaultExportStretcher() {
    return audio::finerStretchAvailable() ? audio::StretchEngine::Finer
                                          : audio::StretchEngine::Standard;
}

bool LoopRegionExportable(const PracticeSession& session) {
    return session.hasStream() && session.startFrame() >= 0 &&
           session.startFrame() < session.endFrame();
}

std::optional<render::RenderOptions> ExportRenderOptions(const PracticeSession& session,
                                                         const ExportChoice& choice,
                                                         const QString& target, QString* why) {
    // `why` may be null; a reason is written only through a given pointer.
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!session.hasStream() || session.sourcePath().isEmpty())
        return refuse(QStringLiteral("No audio file is loaded."));
    if (SameFile(target, session.sourcePath()))
        return refuse(QStringLiteral("The export cannot replace the audio file it is made from."));

    render::RenderOptions o;
    o.input = session.sourcePath().toStdString();
    o.output = target.toStdString();
    o.format = choice.format;
    o.finer = choice.stretcher == audio::StretchEngine::Finer;
    o.tempoPercent = session.tempo();
    o.pitchSemitones = session.pitch();
    o.cents = session.cents();
    // lround rounds halves away from zero: a volume of 49.5 gives 50.
    o.volume = static_cast<int>(std::lround(session.volume()));
    o.pan = static_cast<int>(std::lround(session.pan()));
    if (session.eqOn()) {
        std::array<int, 8> bands{};
        for (int b = 0; b < kEqBandCount; ++b)
            bands[static_cast<std::size_t>(b)] = session.eqBand(b);
        o.eq = bands;
    }
    // For the whole file, the range, repeat count and routine stay at the RenderOptions defaults.
    if (choice.passage == ExportPassage::LoopRegion) {
        if (!LoopRegionExportable(session))
            return refuse(QStringLiteral("The loop's start pointer does not lie before its end "
                                         "pointer."));
        if (choice.repeats < 1 || choice.repeats > kMaxExportRepeats)
            return refuse(
                QStringLiteral("The loop can be repeated 1 to %1 times.").arg(kMaxExportRepeats));
        // Frames to seconds and back are exact at these magnitudes.
        o.fromSeconds = static_cast<double>(session.startFrame()) / audio::kSampleRate;
        o.toSeconds = static_cast<double>(session.endFrame()) / audio::kSampleRate;
        o.repeat = choice.repeats;
        AddRoutine(session.routine(), o);
    }
    // One core stays free for the playback that goes on meanwhile.
    o.threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    return o;
}

QString ExportFileName(const QString& sourcePath, double tempo, double pitch, double cents,
                       render::OutputFormat format) {
    QString name = QFileInfo(sourcePath).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("export");
    // The tempo is always named: a tempo of -30 gives " (tempo 70 %".
    QString values = QStringLiteral(" (tempo %1 %").arg(QString::number(100.0 + tempo, 'g', 6));
    if (pitch != 0.0)
        values += QStringLiteral(", pitch %1").arg(Signed(pitch));
    if (cents != 0.0)
        values += QStringLiteral(", cents %1").arg(Signed(cents));
    values += QLatin1Char(')');
    values += QLatin1Char('.') + QLatin1String(render::extensionOf(format));
    // Only the base name is cut, to what remains of 255 bytes after the values and extension, so
    // the suffix always survives whole.
    return CutToBytes(name, kMaxFileNameBytes - static_cast<int>(values.toUtf8().size())) + values;
}

QString ExportTargetPath(const QString& chosen, render::OutputFormat* format) {
    // `format` is read or written in both branches, so it must point to a valid value.
    if (const auto named = render::outputFormatOf(chosen.toStdString())) {
        *format = *named;
        return chosen;
    }
    return chosen + QLatin1Char('.') + QLatin1String(render::extensionOf(*format));
}

} // namespace brivano::practice
