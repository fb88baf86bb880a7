// A practice session on an engine with a null output whose clock the test drives, a preset store
// in a temporary folder and a ten-second tone file made once per program. Notices and store
// failures the session announces are collected.
#pragma once

#include "audio/EngineTestSupport.h"
#include "practice/PracticeSession.h"
#include "presets/PresetStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace brivano::practice::test {

constexpr double kSongSeconds = 10.0;

std::int64_t Frames(double seconds);

class SessionFixture : public ::testing::Test {
protected:
    SessionFixture();
    ~SessionFixture() override;

    // The tone file (kSongSeconds long), made on first use.
    static QString songFile();
    // Loads the song as the window does: presets, stream, the first preset applied.
    void load();
    void setPosition(double seconds);
    double position();
    // Lets the output play `seconds` (whole frames).
    void play(double seconds);
    QString storePath() const;

    brivano::test::EngineHarness m_harness;
    QTemporaryDir m_dir;
    std::unique_ptr<presets::PresetStore> m_store;
    PracticeSession m_session{m_harness.engine};
    QStringList m_notices;
    QStringList m_storeFailures;
};

} // namespace brivano::practice::test
