/*
 * Covers the steps a window takes when it is created. The data folder is placed under the
 * documents folder, falls back to HOME when that is unknown, and is refused at the file-system
 * root. A folder or engine that cannot start ends the start with one box and writes nothing.
 * Library-check texts are tested, and a settings path that cannot hold a file is reported on load
 * and on save. RunBrivano is tested for refusing a second copy, recovering from a killed lock
 * holder, skipping the event loop after a failed start, and saving on a confirmed exit.
 */
#include "app/Startup.h"
#include "app/AppFixture.h"
#include "app/Controls.h"
#include "app/DataFolder.h"
#include "app/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QTextEdit>
#include <QTimer>

using namespace brivano;
using namespace brivano::testing;
using app::TfrmMain;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Records whether the variable was set and its old value before overwriting it. qgetenv
    // returns an empty array both when a variable is unset and when it is set to empty, so m_had
    // is what tells the two apart.
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts back the old value, or removes the variable if it did not exist before.
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// An output device that cannot start, as on a machine without sound.
class FailingOutput : public audio::AudioOutput {
public:
    // Always refuses to start, filling in the error text when a pointer is given. The engine test
    // below expects this to surface as the Device error code.
    bool start(audio::RenderCallback, std::string* error) override {
        if (error)
            *error = "no device";
        return false;
    }
    void stop() override {}
    std::int64_t latencyFrames() const override { return 0; }
};

// Lists every entry, hidden ones included but not . and .., in QDir's default name order. The
// two-name lists compared below rely on that order.
QStringList allEntries(const QString& folder) {
    QStringList entries;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        entries << info.fileName();
    return entries;
}

class StartupTest : public AppFixture {};

// A first start makes the folder and the preset store at once. It writes settings.ini only when
// the window is destroyed, so after showing no settings file exists yet.
TEST_F(StartupTest, FirstStartMakesTheDataFolderAndNoFileBeforeOneIsWritten) {
    TfrmMain& window = createWindow();
    ASSERT_FALSE(window.startupFailed());
    EXPECT_EQ(window.demoPlayListFile(), dataFolder() + "demoPlayList.m3u");
    EXPECT_TRUE(QFileInfo(dataFolder()).isDir());
    EXPECT_EQ(allEntries(dataFolder()), QStringList{"presetdata.cds"})
        << "the preset store at once, no settings yet";

    showWindow();
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();

    destroyWindow();
    EXPECT_EQ(allEntries(dataFolder()), (QStringList{"presetdata.cds", "settings.ini"}));
}

// A file put in the data folder beforehand must survive creation unchanged.
TEST_F(StartupTest, AnExistingDataFolderIsUsedAsItIs) {
    writeDataFile("keep.txt", "mine");
    TfrmMain& window = createWindow();
    ASSERT_FALSE(window.startupFailed());
    EXPECT_EQ(window.demoPlayListFile(), dataFolder() + "demoPlayList.m3u");
    EXPECT_EQ(readDataFile("keep.txt"), "mine");
}

// An empty documents path falls back to HOME. HOME is pointed at a temporary folder for this test
// only.
TEST_F(StartupTest, UnknownDocumentsFolderMeansTheHomeFolder) {
    QTemporaryDir home;
    const ScopedEnv env("HOME", QFile::encodeName(home.path()));
    TfrmMain& window = createWindowIn(QString());
    ASSERT_FALSE(window.startupFailed());
    EXPECT_EQ(window.demoPlayListFile(), home.path() + "/KELDORA/Brivano/demoPlayList.m3u");
    EXPECT_TRUE(QFileInfo(home.path() + "/KELDORA/Brivano").isDir());
}

// A documents folder that does not exist yet is made along with the data folder under it.
TEST_F(StartupTest, AMissingDocumentsFolderIsMadeWithTheDataFolder) {
    const QString documents = documentsPath() + "/Documents";
    TfrmMain& window = createWindowIn(documents);
    ASSERT_FALSE(window.startupFailed());
    EXPECT_EQ(window.demoPlayListFile(), documents + "/KELDORA/Brivano/demoPlayList.m3u");
    EXPECT_TRUE(QFileInfo(documents + "/KELDORA/Brivano").isDir());
}

// Both the HOME fallback with HOME set to / and an explicit / must give no folder.
TEST(DataFolder, NeverAtTheTopOfTheFileSystem) {
    const ScopedEnv env("HOME", "/");
    EXPECT_EQ(app::EnsureDataFolder(QString()), std::nullopt);
    EXPECT_EQ(app::EnsureDataFolder("/"), std::nullopt);
}

// The first base is itself a file, and the second holds a file where the first subfolder must go.
// Each loop turn clears the recorded boxes and snapshots the folder first, so the turn must add
// exactly one notice and no entry of its own.
TEST_F(StartupTest, ADataFolderThatCannotBeMadeEndsTheStartWithOneNotice) {
    // Each base below blocks one of the two folders with a plain file.
    QTemporaryDir root;
    QFile(root.filePath("file")).open(QIODevice::WriteOnly);
    QDir(root.path()).mkdir("maker");
    QFile(root.filePath("maker/KELDORA")).open(QIODevice::WriteOnly);
    for (const QString& base : {root.filePath("file"), root.filePath("maker")}) {
        m_desktop.clear();
        const QStringList before = allEntries(root.path());
        TfrmMain& window = createWindowIn(base);
        EXPECT_TRUE(window.startupFailed()) << base.toStdString();
        EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Cannot create Data Directory!"});
        EXPECT_EQ(m_desktop.boxes().value(0).kind, RecordedBox::Kind::Notice);
        EXPECT_FALSE(m_engine.isInitialised()) << "nothing after the failure runs";
        EXPECT_EQ(window.findChild<QTextEdit*>("msgbox"), nullptr);
        destroyWindow();
        EXPECT_EQ(allEntries(root.path()), before) << "nothing is saved";
        EXPECT_EQ(m_desktop.boxes().size(), 1);
    }
}

// With an output that cannot start, one iconless error box carries the Device code. A later show
// must not run the first-show steps, and only the preset store, made earlier, remains on disk.
TEST_F(StartupTest, AnEngineThatCannotStartShowsTheErrorCodeAndSavesNothing) {
    m_makeOutput = [] { return std::make_unique<FailingOutput>(); };
    TfrmMain& window = createWindow();
    EXPECT_TRUE(window.startupFailed());
    ASSERT_EQ(m_desktop.boxes().size(), 1);
    const RecordedBox& box = m_desktop.boxes().first();
    EXPECT_EQ(box.kind, RecordedBox::Kind::IconlessError) << "the system's caption, no icon";
    EXPECT_EQ(box.text, QStringLiteral("Error initializing audio!\r\n(Error code: %1)")
                            .arg(static_cast<int>(audio::ErrorCode::Device)));
    EXPECT_EQ(window.findChild<QTextEdit*>("msgbox"), nullptr);

    window.show();
    EXPECT_FALSE(QFile::exists(settingsPath())) << "the first-show steps do not run";
    destroyWindow();
    EXPECT_EQ(allEntries(dataFolder()), QStringList{"presetdata.cds"})
        << "nothing is saved; the store is made before the engine starts";
    EXPECT_EQ(m_desktop.boxes().size(), 1);
}

// Only SoundTouch gets a caption of its own. An empty library name falls back to the libavcodec
// text.
TEST(StartupLibraryCheck, BoxesNameTheFailingLibrary) {
    const struct {
        const char* library;
        const char* caption;
        const char* text;
    } cases[] = {
        {"libavcodec", "", "An incorrect version of libavcodec was loaded"},
        {"libavformat", "", "An incorrect version of libavformat was loaded"},
        {"", "", "An incorrect version of libavcodec was loaded"},
        {"SoundTouch", "Incorrect SoundTouch library",
         "An incorrect version of SoundTouch was loaded (2.x is required)"},
    };
    for (const auto& c : cases) {
        const app::LibraryCheckBox box = app::LibraryCheckFailure(c.library);
        EXPECT_EQ(box.caption, QString(c.caption)) << c.library;
        EXPECT_EQ(box.text, QString(c.text)) << c.library;
    }
}

// A folder named settings.ini makes the path unusable as a file. Loading reports it and continues
// with the demo playlist, and saving on destroy reports it again.
TEST_F(StartupTest, ASettingsPathThatCannotHoldAFileIsReportedAndTheStartGoesOn) {
    ASSERT_TRUE(QDir().mkpath(dataFolder() + "settings.ini"));
    TfrmMain& window = createWindow();
    EXPECT_FALSE(window.startupFailed());
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Fout " + settingsPath()});
    showWindow();
    EXPECT_EQ(window.currentPlaylistFile(), dataFolder() + "demoPlayList.m3u");
    // Clears the load-time message so only the one from saving is checked.
    m_desktop.clear();
    destroyWindow();
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Unable to write to " + settingsPath()})
        << "the settings could not be saved, and the user is told";
}

// Builds an environment with the lock file in the test's own temporary folder, a silent output and
// the caller's loop in place of the real event loop.
class RunBrivanoTest : public AppFixture {
protected:
    app::StartupEnvironment environment(std::function<int(TfrmMain&)> loop) {
        app::StartupEnvironment env;
        env.lockFilePath = m_lockDir.filePath("Brivano.lock");
        env.documentsPath = documentsPath();
        env.makeOutput = [] { return std::make_unique<audio::NullOutput>(); };
        env.runEventLoop = std::move(loop);
        return env;
    }
    QTemporaryDir m_lockDir;
};

// While a separate process holds the lock, a start shows one notice, never reaches the loop and
// makes no data folder. After that process is killed without cleanup, the next start must run
// normally and save settings.
TEST_F(RunBrivanoTest, ASecondCopyIsRefusedTouchingNoFileAndAKilledFirstCopyLocksNobodyOut) {
    const app::StartupEnvironment env = environment([](TfrmMain& window) {
        QCoreApplication::sendPostedEvents(); // the loop's first turn: the first-show steps
        window.close();                       // then the close box
        return 0;
    });
    // The holder's process id must be positive, otherwise the lock was never taken.
    const pid_t first = startLockHolder(env.lockFilePath);
    ASSERT_GT(first, 0);

    bool windowMade = false;
    // The copy only changes the loop, to record whether a window ever got that far.
    app::StartupEnvironment refused = env;
    refused.runEventLoop = [&](TfrmMain&) {
        windowMade = true;
        return 0;
    };
    EXPECT_EQ(app::RunBrivano(refused, m_desktop), 0);
    EXPECT_FALSE(windowMade);
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Brivano is already running!"});
    EXPECT_EQ(m_desktop.boxes().value(0).kind, RecordedBox::Kind::Notice);
    EXPECT_EQ(allEntries(documentsPath()), QStringList()) << "no data folder, nothing read";

    killHard(first);
    m_desktop.clear();
    EXPECT_EQ(app::RunBrivano(env, m_desktop), 0);
    EXPECT_TRUE(m_desktop.boxes().isEmpty()) << m_desktop.boxTexts().join('|').toStdString();
    EXPECT_TRUE(readDataFile("settings.ini").contains("volume=100"))
        << "the next start ran and saved its settings";
}

// A failed engine start makes RunBrivano return 1 without entering the loop.
TEST_F(RunBrivanoTest, AFailedStartEndsWithoutShowingTheWindow) {
    bool loopRan = false;
    app::StartupEnvironment env = environment([&](TfrmMain&) {
        loopRan = true;
        return 0;
    });
    env.makeOutput = [] { return std::make_unique<FailingOutput>(); };
    EXPECT_EQ(app::RunBrivano(env, m_desktop), 1);
    EXPECT_FALSE(loopRan);
    EXPECT_EQ(m_desktop.boxes().size(), 1);
}

// The exit confirmation is answered yes in advance. The menu action is queued so it fires only
// once exec is running, and leaving the loop must save the current playlist setting.
TEST_F(RunBrivanoTest, ExitProgramConfirmedLeavesTheEventLoopAndSaves) {
    m_desktop.answerConfirm(true);
    bool wasVisible = false;
    const app::StartupEnvironment env = environment([&](TfrmMain& window) {
        wasVisible = window.isVisible();
        QTimer::singleShot(0, &window,
                           [&window] { FindControl<QAction>(window, "mnuExit")->trigger(); });
        return QApplication::exec();
    });
    EXPECT_EQ(app::RunBrivano(env, m_desktop), 0);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(m_desktop.boxTexts(), QStringList{"Close\r\nBrivano?"});
    EXPECT_TRUE(readDataFile("settings.ini").contains("currentplaylist="));
}

} // namespace
