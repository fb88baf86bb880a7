// A Desktop for tests: records every box, dialog and shell request, and answers from a script, so
// that no test ever waits on a modal box. Unscripted questions are answered "Cancel"/empty and are
// recorded, so a test that did not expect them sees them in boxes().
#pragma once

#include "app/Desktop.h"

#include <QList>
#include <QQueue>

namespace brivano::testing {

struct RecordedBox {
    enum class Kind { Notice, Error, IconlessError, Confirm };
    Kind kind;
    QString caption; // errors with an icon only; the others carry a fixed caption
    QString text;
};

class ScriptedDesktop : public app::Desktop {
public:
    // Answers for the next questions, in order.
    void answerConfirm(bool ok) { m_confirmAnswers.enqueue(ok); }
    void answerOpenFiles(const QStringList& files) { m_openAnswers.enqueue(files); }
    void answerSaveFile(const QString& file) { m_saveAnswers.enqueue(file); }
    // Whether the desktop has a handler for the addresses and files it is asked to open.
    void setOpenUrlSucceeds(bool succeeds) { m_openUrlSucceeds = succeeds; }

    const QList<RecordedBox>& boxes() const { return m_boxes; }
    // The texts of all boxes, in order, for compact comparisons.
    QStringList boxTexts() const;
    const QList<app::FileDialogRequest>& fileDialogs() const { return m_fileDialogs; }
    const QStringList& shownInFileManager() const { return m_shownFiles; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    void clear();

    void showNotice(QWidget* owner, const QString& text) override;
    void showError(QWidget* owner, const QString& caption, const QString& text) override;
    void showIconlessError(QWidget* owner, const QString& text) override;
    bool confirm(QWidget* owner, const QString& text) override;
    QStringList openFileNames(QWidget* owner, const app::FileDialogRequest& request) override;
    QString saveFileName(QWidget* owner, const app::FileDialogRequest& request) override;
    void showInFileManager(const QString& path) override;
    bool openUrl(const QUrl& url) override;

private:
    QList<RecordedBox> m_boxes;
    QList<app::FileDialogRequest> m_fileDialogs;
    QStringList m_shownFiles;
    QList<QUrl> m_openedUrls;
    QQueue<bool> m_confirmAnswers;
    QQueue<QStringList> m_openAnswers;
    QQueue<QString> m_saveAnswers;
    bool m_openUrlSucceeds = true;
};

} // namespace brivano::testing
