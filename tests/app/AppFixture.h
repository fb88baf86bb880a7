// The real main window, offscreen, for GUI tests: a temporary documents folder, an AudioEngine on a
// NullOutput whose clock the test drives, and a ScriptedDesktop. Each test makes its own window:
// createWindow() runs the window's creation, showWindow() shows it (its first-show steps run),
// destroyWindow() ends it (its destruction steps run, the settings are saved).
//
// To start from an existing installation, put files into dataFolder() with writeDataFile() before
// createWindow().
#pragma once

#include "app/MainForm.h"
#include "app/ScriptedDesktop.h"
#include "audio/AudioEngine.h"
#include "audio/AudioOutput.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brivano::testing {

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // The documents folder handed to the window and the data folder inside it (trailing "/").
    QString documentsPath() const { return m_documents.path(); }
    QString dataFolder() const;
    QString settingsPath() const { return dataFolder() + "settings.ini"; }

    // Writes a file into the data folder, creating the folder as the program would.
    void writeDataFile(const QString& name, const QByteArray& content);
    QByteArray readDataFile(const QString& name) const;

    // Builds the window (FormCreate). Replace makeOutput first to start with another output.
    app::TfrmMain& createWindow();
    // The same with another documents folder (empty = the folder cannot be told).
    app::TfrmMain& createWindowIn(const QString& documentsPath);
    // createWindow() if needed, then shows the window and waits until it is exposed.
    app::TfrmMain& showWindow();
    void destroyWindow();
    app::TfrmMain& window() { return *m_window; }

    // Input on a widget of the window, as the user would give it.
    void pressKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void releaseKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void typeKey(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QWidget* target, Qt::MouseButton button = Qt::LeftButton, QPoint at = QPoint());

    ScriptedDesktop m_desktop;
    audio::AudioEngine m_engine;
    audio::NullOutput* m_output = nullptr; // owned by the engine once it started
    app::OutputFactory m_makeOutput;

private:
    QTemporaryDir m_documents;
    std::unique_ptr<app::TfrmMain> m_window;
};

} // namespace brivano::testing
