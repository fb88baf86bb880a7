#include "playlist/PlaylistModel.h"
#include "QtPrinters.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

using namespace brivano::playlist;

namespace {

QStringList g_modelWarnings;

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_modelWarnings.append(message);
}

// Every case runs with Qt's model tester attached, so each change must also keep the signals a
// view relies on consistent with the rows reported.
class PlaylistModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_modelWarnings.clear();
        m_previousHandler = qInstallMessageHandler(RecordWarning);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        m_tester.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join('\n').toStdString();
    }

    // The display names of the rows shown.
    QStringList rows() const {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.index(row).data().toString());
        return names;
    }
    QStringList entryNames() const {
        QStringList names;
        for (int entry = 0; entry < model.entryCount(); ++entry)
            names.append(model.entryAt(entry).displayName);
        return names;
    }
    int entryNamed(const QString& path) const {
        return static_cast<int>(model.paths().indexOf(path));
    }
    void typeThenDelete(const QString& text) {
        for (qsizetype n = 1; n <= text.size(); ++n)
            model.applySearchText(text.left(n));
        for (qsizetype n = text.size() - 1; n >= 0; --n)
            model.applySearchText(text.left(n));
    }

    PlaylistModel model;

private:
    QtMessageHandler m_previousHandler = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

// A list view repaints once for each change the model announces: every operation of the panel
// announces exactly one.
TEST_F(PlaylistModelTest, EachOperationAnnouncesOneChange) {
    model.replaceAll({"/m/b.mp3", "/m/a.mp3", "/m/c.mp3", "/m/d.mp3"});
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        {"import",
         [&] {
             model.replaceAll({"/m/x.mp3", "/m/y.mp3", "/m/b.mp3", "/m/a.mp3"});
         }},
        {"add three",
         [&] {
             model.insertAtTop({"/m/e.mp3", "/m/f.mp3", "/m/g.mp3"});
         }},
        {"remove two",
         [&] {
             model.removeEntries({0, 2});
         }},
        {"sort", [&] { model.sortByDisplayName(0); }},
        {"filter keystroke", [&] { model.applySearchText("a"); }},
        {"filter emptied", [&] { model.applySearchText(""); }},
        {"clear", [&] { model.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int announced = 0;
        const auto count = [&announced] { ++announced; };
        const QList<QMetaObject::Connection> connections = {
            QObject::connect(&model, &QAbstractItemModel::modelReset, count),
            QObject::connect(&model, &QAbstractItemModel::rowsInserted, count),
            QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count),
            QObject::connect(&model, &QAbstractItemModel::rowsMoved, count),
            QObject::connect(&model, &QAbstractItemModel::layoutChanged, count),
            QObject::connect(&model, &QAbstractItemModel::dataChanged, count)};
        c.operation();
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        EXPECT_EQ(announced, 1);
    }
}

TEST_F(PlaylistModelTest, ImportReplacesEntriesWithNamesAndPaths) {
    model.replaceAll({"/old/z.mp3"});
    model.replaceAll({"#EXTM3U", "#EXTINF:123,Artist - Title", "C:\\Music\\Take 1.mp3",
                      "/m/#1 hit.mp3", "/m/Take 1.mp3"});
    // "#" lines are no entries; a path that merely holds a "#" is one.
    EXPECT_EQ(rows(), QStringList({"Take 1", "#1 hit", "Take 1"}));
    EXPECT_EQ(model.index(0).data(PlaylistModel::PathRole), "C:\\Music\\Take 1.mp3");
    EXPECT_EQ(model.index(2).data(PlaylistModel::EntryRole), 2);
    model.clear();
    EXPECT_EQ(model.entryCount(), 0);
    EXPECT_EQ(model.currentRowFor(0), -1);
}

TEST_F(PlaylistModelTest, AddedFilesGoOnTopInReverseDialogOrder) {
    model.replaceAll({"/m/x.mp3", "/m/y.mp3"});
    model.insertAtTop({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    EXPECT_EQ(rows(), QStringList({"c", "b", "a", "x", "y"}));
    // The first file of the dialog is the lowest of the new entries: the one the window loads.
    EXPECT_EQ(model.entryAt(2).path, "/m/a.mp3");
    model.insertAtTop({"/n/Take.MP3", "/m/x.mp3"});
    EXPECT_EQ(rows(), QStringList({"x", "Take", "c", "b", "a", "x", "y"}));
    EXPECT_EQ(model.entryCount(), 7);
}

TEST_F(PlaylistModelTest, FilterShowsEntriesContainingTheTextIgnoringCase) {
    model.replaceAll({"/m/Red.mp3", "/m/Blue Moon.mp3", "/m/bluegrass.ogg"});
    model.applySearchText("blue");
    EXPECT_EQ(rows(), QStringList({"Blue Moon", "bluegrass"}));
    // The second row stands for the bluegrass entry, whatever its place in the playlist.
    EXPECT_EQ(model.entryOfRow(1), 2);
    EXPECT_EQ(model.index(1).data(PlaylistModel::PathRole), "/m/bluegrass.ogg");
    EXPECT_EQ(model.rowOfEntry(0), -1);
    EXPECT_EQ(model.rowOfEntry(2), 1);
    EXPECT_EQ(model.entryOfRow(2), -1);
    EXPECT_EQ(model.currentRowFor(2), 1); // the current entry stays current when still shown
    EXPECT_EQ(model.currentRowFor(0), 0); // otherwise the first row becomes current

    model.applySearchText("BLUE M");
    EXPECT_EQ(rows(), QStringList({"Blue Moon"}));

    model.applySearchText("purple");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.currentRowFor(1), -1); // nothing shown: no current row
    EXPECT_EQ(model.entryCount(), 3);      // the filter hides, it never removes
    EXPECT_EQ(model.paths().size(), 3);

    model.setFilterEnabled(false);
    EXPECT_EQ(rows(), QStringList({"Red", "Blue Moon", "bluegrass"}));
    EXPECT_EQ(model.filterText(), "purple");
    model.setFilterEnabled(true); // switching on applies the stored text again
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(PlaylistModelTest, FilterMatchesNonAsciiCaseAndSpecialCharactersLiterally) {
    model.replaceAll({QStringLiteral("/m/\u00c9T\u00c9 \u00c0 PARIS.mp3"), "/m/a*b?.mp3",
                      "/m/ab.mp3", "/m/<R&B> | \"live\".mp3"});
    model.applySearchText(QStringLiteral("\u00e9t\u00e9 \u00e0"));
    EXPECT_EQ(model.rowCount(), 1);
    model.applySearchText("*b?");
    EXPECT_EQ(rows(), QStringList({"a*b?"}));
    model.applySearchText("<r&b> | \"");
    EXPECT_EQ(rows(), QStringList({"<R&B> | \"live\""}));
}

TEST_F(PlaylistModelTest, TypingThenDeletingShowsAllWithTheFilterStillOn) {
    model.replaceAll({"/m/Red.mp3", "/m/Blue Moon.mp3", "/m/bluegrass.ogg"});
    typeThenDelete("bluegrass");
    EXPECT_TRUE(model.isFilterEnabled());
    EXPECT_EQ(model.filterText(), "");
    EXPECT_EQ(rows(), QStringList({"Red", "Blue Moon", "bluegrass"}));
    EXPECT_EQ(model.entryOfRow(2), 2);
}

TEST_F(PlaylistModelTest, RowsFollowTheTextOnlyWhenItIsApplied) {
    model.replaceAll({"/m/Red.mp3", "/m/Blue Moon.mp3", "/m/bluegrass.ogg"});
    model.setFilterText("blue"); // filter off: stored, nothing hidden yet
    EXPECT_EQ(model.rowCount(), 3);
    model.setFilterEnabled(true);
    EXPECT_EQ(rows(), QStringList({"Blue Moon", "bluegrass"}));

    // Files added under an active filter are shown until the text is applied again.
    model.insertAtTop({"/m/Red Two.mp3", "/m/Blue Two.mp3"});
    EXPECT_EQ(rows(), QStringList({"Blue Two", "Red Two", "Blue Moon", "bluegrass"}));
    EXPECT_EQ(model.entryOfRow(2), 3);
    model.setFilterText("blue"); // same text: no recompute
    EXPECT_EQ(model.rowCount(), 4);
    model.applySearchText("blue"); // the search field's change always recomputes
    EXPECT_EQ(rows(), QStringList({"Blue Two", "Blue Moon", "bluegrass"}));

    // An import under an active filter likewise shows every new entry until the next change.
    model.replaceAll({"/m/Red.mp3", "/m/Blue.mp3"});
    EXPECT_EQ(rows(), QStringList({"Red", "Blue"}));
    model.setFilterText("blu");
    EXPECT_EQ(rows(), QStringList({"Blue"}));
}

TEST_F(PlaylistModelTest, RemovingEntriesUnderAFilterKeepsRowsAndEntriesInStep) {
    model.replaceAll({"/m/Red.mp3", "/m/Blue Moon.mp3", "/m/Green.mp3", "/m/bluegrass.ogg",
                      "/m/Blue Train.mp3"});
    model.applySearchText("blue");
    // The window removes the selected rows' entries: here the rows Blue Moon and Blue Train.
    model.removeEntries({model.entryOfRow(2), model.entryOfRow(0), model.entryOfRow(0), 99, -1});
    EXPECT_EQ(entryNames(), QStringList({"Red", "Green", "bluegrass"}));
    EXPECT_EQ(rows(), QStringList({"bluegrass"}));
    EXPECT_EQ(model.entryOfRow(0), 2);
    EXPECT_EQ(model.paths(), QStringList({"/m/Red.mp3", "/m/Green.mp3", "/m/bluegrass.ogg"}));
    model.removeEntries({});
    EXPECT_EQ(model.entryCount(), 3);
}

TEST_F(PlaylistModelTest, SortKeepsTheCurrentEntryByItsExactName) {
    model.replaceAll({"/m/b.mp3", "/m/A.mp3", "/m/c.mp3"});
    const int current = model.sortByDisplayName(0); // b was current
    EXPECT_EQ(rows(), QStringList({"A", "b", "c"}));
    EXPECT_EQ(current, 1);
    EXPECT_EQ(model.entryAt(current).path, "/m/b.mp3");
    EXPECT_EQ(model.sortByDisplayName(-1), -1); // no current row: none afterwards
    EXPECT_EQ(model.sortByDisplayName(3), -1);
}

TEST_F(PlaylistModelTest, SortWithTheCurrentNameTwiceMakesTheFirstOfThemCurrent) {
    // "song" and "Song" collate alike, but only the exact name counts for the current entry.
    model.replaceAll({"/x/Song.mp3", "/m/zz.mp3", "/m/song.mp3", "/y/Song.ogg", "/m/b.mp3"});
    const int current = model.sortByDisplayName(entryNamed("/y/Song.ogg"));
    EXPECT_EQ(rows(), QStringList({"b", "Song", "song", "Song", "zz"}));
    EXPECT_EQ(current, 1);
    EXPECT_EQ(model.entryAt(current).path, "/x/Song.mp3");
    EXPECT_EQ(model.sortByDisplayName(entryNamed("/m/song.mp3")), 2);

    // Equal names keep their playlist order, also in lists long enough for a real sort.
    QStringList paths;
    for (int i = 0; i < 60; ++i)
        paths.append(QString("/%1/%2.mp3").arg(i).arg(i % 3 == 0 ? "Song" : "Other"));
    model.replaceAll(paths);
    EXPECT_EQ(model.sortByDisplayName(57), 40); // 40 "Other" first, then the first "Song"
    for (int entry = 1; entry < model.entryCount(); ++entry) {
        const PlaylistEntry& before = model.entryAt(entry - 1);
        const PlaylistEntry& here = model.entryAt(entry);
        if (before.displayName == here.displayName) {
            EXPECT_LT(paths.indexOf(before.path), paths.indexOf(here.path)) << entry;
        }
    }
}

TEST_F(PlaylistModelTest, SortFollowsTheUsersCollationIgnoringCase) {
    const QString eclair = QStringLiteral("\u00e9clair");
    const QString elan = QStringLiteral("\u00c9lan");
    const struct {
        QLocale locale;
        QStringList order;
    } cases[] = {
        // A code-point order would put the accented names after Zebra and capitals first.
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"apple", "Banana", eclair, elan, "track 1", "Track 10", "Zebra"}},
        // The C locale has no rules for accents, but letter case is still ignored.
        {QLocale::c(), {"apple", "Banana", "track 1", "Track 10", "Zebra", eclair, elan}},
    };
    const QLocale saved;
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        model.replaceAll({"/m/Zebra.mp3", "/m/" + elan + ".mp3", "/m/apple.mp3",
                          "/m/" + eclair + ".mp3", "/m/Track 10.mp3", "/m/track 1.mp3",
                          "/m/Banana.mp3"});
        model.sortByDisplayName(-1);
        EXPECT_EQ(rows(), c.order) << c.locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST_F(PlaylistModelTest, SortUnderAFilterShowsTheSameEntriesInTheirNewOrder) {
    model.replaceAll({"/m/blue c.mp3", "/m/Red.mp3", "/m/Blue a.mp3", "/m/blue b.mp3"});
    model.applySearchText("blue");
    const int current = model.sortByDisplayName(model.entryOfRow(0)); // "blue c"
    EXPECT_EQ(entryNames(), QStringList({"Blue a", "blue b", "blue c", "Red"}));
    EXPECT_EQ(rows(), QStringList({"Blue a", "blue b", "blue c"}));
    EXPECT_EQ(model.currentRowFor(current), 2);
}

namespace {

// The lines a playlist file of the model holds, as text.
QStringList Written(const PlaylistModel& model) {
    QStringList written;
    for (const PlaylistLine& line : model.lines())
        written.append(line.text.isEmpty() ? line.path : line.text);
    return written;
}

TEST(PlaylistNotes, TheTitleIsWhatFollowsTheFirstCommaOutsideQuotes) {
    const std::pair<QString, QString> cases[] = {
        {"#EXTINF:123,Artist - Title", "Artist - Title"},
        {"#extinf:-1 tvg-name=\"a,b\" group=\"x\",Live, Take 2 ", "Live, Take 2"},
        {"#EXTINF:123", ""},
        {"#EXTM3U", ""},
        {"#EXTINF-like comment,not a title", ""},
        {"/m/#EXTINF:1,x.mp3", ""},
    };
    for (const auto& [line, title] : cases)
        EXPECT_EQ(ExtinfTitle(line), title) << line.toStdString();
}

TEST_F(PlaylistModelTest, HashLinesAreWrittenBackAsTheyStoodAndFollowTheirEntries) {
    const QStringList file = {
        "#EXTM3U",  "#PLAYLIST:Practice", "#EXTINF:10,Slow One", "#EXTVLCOPT:start-time=5",
        "/m/b.mp3", "/m/a.mp3",           "# a comment",         "#EXTINF:20,Fast One",
        "/m/c.mp3", "# end of list"};
    model.replaceAll(file);
    EXPECT_EQ(rows(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(Written(model), file) << "read and written back unchanged";
    EXPECT_EQ(model.index(0).data(Qt::ToolTipRole), "Slow One");
    EXPECT_FALSE(model.index(1).data(Qt::ToolTipRole).isValid()) << "no #EXTINF, no tooltip";
    EXPECT_EQ(model.index(2).data(Qt::ToolTipRole), "Fast One");

    // Sorted, each entry carries its own lines; the header and the trailer stay put.
    model.sortByDisplayName(-1);
    EXPECT_EQ(Written(model),
              QStringList({"#EXTM3U", "#PLAYLIST:Practice", "/m/a.mp3", "#EXTINF:10,Slow One",
                           "#EXTVLCOPT:start-time=5", "/m/b.mp3", "# a comment",
                           "#EXTINF:20,Fast One", "/m/c.mp3", "# end of list"}));

    // New entries go below the header; a removed entry takes its lines along.
    model.insertAtTop({"/m/new.mp3"});
    model.removeEntries({2});
    EXPECT_EQ(Written(model),
              QStringList({"#EXTM3U", "#PLAYLIST:Practice", "/m/new.mp3", "/m/a.mp3", "# a comment",
                           "#EXTINF:20,Fast One", "/m/c.mp3", "# end of list"}));
    EXPECT_EQ(model.paths(), QStringList({"/m/new.mp3", "/m/a.mp3", "/m/c.mp3"}));

    model.clear();
    EXPECT_TRUE(Written(model).isEmpty());
}

TEST_F(PlaylistModelTest, APlaylistOfOnlyHashLinesHasNoEntriesAndKeepsItsLines) {
    model.replaceAll({"#EXTM3U", "#EXTINF:1,Orphan"});
    EXPECT_EQ(model.entryCount(), 0);
    EXPECT_EQ(Written(model), QStringList({"#EXTM3U", "#EXTINF:1,Orphan"}));
}

} // namespace
