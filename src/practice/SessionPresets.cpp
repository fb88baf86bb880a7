// The session's presets: applying, picking, saving and clearing them, and the file's own pitch
// and equaliser in its record.
#include "practice/PracticeSession.h"

#include "presets/EqPitchText.h"
#include "presets/LoopPoints.h"
#include "presets/PresetName.h"
#include "presets/PresetStore.h"
#include "presets/PresetString.h"

namespace brivano::practice {

namespace {

bool WholeSecond(std::int64_t frame) {
    return frame % audio::kSampleRate == 0;
}

} // namespace

void PracticeSession::applyPreset(int row, bool restoreEqAndPitch) {
    if (row < 0 || row >= presets::kPresetCount)
        return;
    const QString preset = row < m_presetStrings.size() ? m_presetStrings.at(row) : QString();
    const presets::AppliedPreset applied = presets::ApplyPresetString(preset, lengthSeconds());
    if (const std::optional<presets::ExactPoints> exact = m_exact[static_cast<std::size_t>(row)])
        setPointers(exact->startFrame, exact->endFrame);
    else
        setPointers(applied.pointers.start * audio::kSampleRate,
                    applied.pointers.end * audio::kSampleRate);
    if (restoreEqAndPitch)
        this->restoreEqAndPitch();
    loadRoutine(row);
    // A preset string that only a damaged store holds plays the whole file; the user is told.
    if (!applied.problem.isEmpty())
        emit notice(applied.problem, presets::kLoopMessageMs);
}

void PracticeSession::pickPreset(int row, PresetPick pick, bool restoreEqAndPitch) {
    if (!hasStream() || row < 0)
        return;
    applyPreset(row, restoreEqAndPitch);
    setPresetLoop(true);
    // A preset that starts at the beginning neither moves the position nor starts playback.
    if (m_start == 0)
        return;
    if (pick == PresetPick::Click)
        startPlayback(false, false);
    else if (pick == PresetPick::DoubleClick)
        startPlayback(true, true);
}

std::optional<QString> PracticeSession::savePreset(int row, const QString& name) {
    if (!hasStream() || !m_store || row < 0 || row >= presets::kPresetCount)
        return std::nullopt;
    const presets::PresetToSave save = presets::PresetForSave(name, startSecond(), endSecond());
    if (!save.errorMessage.isEmpty()) {
        emit notice(save.errorMessage, presets::kLeadingSpaceMessageMs);
        return std::nullopt;
    }
    if (row < m_presetStrings.size())
        m_presetStrings[row] = save.presetString;
    // Pointers on whole seconds are all in the string; only finer ones need the exact table.
    std::optional<presets::ExactPoints> exact;
    if (!WholeSecond(m_start) || !WholeSecond(m_end))
        exact = presets::ExactPoints{m_start, m_end};
    m_exact[static_cast<std::size_t>(row)] = presets::ExactPointsFor(save.presetString, exact);
    emit presetStringChanged(row);
    const presets::StoreResult stored =
        m_store->StorePreset(m_fingerprint, row + 1, save.presetString, exact);
    if (stored.failed()) {
        emit storeFailed(stored.errorText);
        return std::nullopt;
    }
    return save.name;
}

void PracticeSession::clearPreset(int row, bool restoreEqAndPitch) {
    if (!hasStream() || row < 0 || row >= presets::kPresetCount)
        return;
    // The store keeps the preset; a new load brings it back unless it is saved over.
    if (row < m_presetStrings.size())
        m_presetStrings[row] = QString();
    m_exact[static_cast<std::size_t>(row)].reset();
    emit presetStringChanged(row);
    pickPreset(row, PresetPick::Click, restoreEqAndPitch);
}

void PracticeSession::savePitch() {
    // With nothing loaded there is no record to write to.
    if (m_fingerprint.isEmpty() || !m_store)
        return;
    const presets::StoreResult stored = m_store->StorePitch(
        m_fingerprint, presets::NumberText(m_pitch), presets::NumberText(m_cents));
    if (stored.failed())
        emit storeFailed(stored.errorText);
}

void PracticeSession::saveEqualizer() {
    if (m_fingerprint.isEmpty() || !m_store)
        return;
    const presets::StoreResult stored =
        m_store->StoreEQ(m_fingerprint, presets::EqTexts(m_eqBands, m_eqOn));
    if (stored.failed())
        emit storeFailed(stored.errorText);
}

void PracticeSession::restoreEqAndPitch() {
    if (!m_store)
        return;
    const presets::TextsResult read = m_store->GetEQAndPitch(m_fingerprint);
    if (read.failed()) {
        emit storeFailed(read.errorText);
        return;
    }
    const std::optional<presets::StoredEqAndPitch> stored = presets::ReadEqAndPitch(read.texts);
    if (!stored)
        return;
    // A value outside a range is ignored, as the slider would.
    if (stored->pitch)
        setPitch(*stored->pitch);
    if (stored->cents)
        setCents(*stored->cents);
    if (!stored->eqOn) {
        emit eqSourceChanged(false);
        return;
    }
    // Switched on without rebuilding the effect: the equaliser follows at the next start of
    // playback or click on the switch, as after any load.
    if (!m_eqOn) {
        m_eqOn = true;
        emit eqOnChanged(true);
    }
    emit eqSourceChanged(true);
    for (int band = 0; band < kEqBandCount; ++band)
        if (const std::optional<int> value = stored->bands[static_cast<std::size_t>(band)])
            setEqBand(band, *value);
}

} // namespace brivano::practice
