/*
 * Records each box, file dialog, file-manager request and opened address in the order they arrive,
 * and answers questions from queued scripted answers. Each kind of question takes the head of its
 * own queue. When that queue is empty the answer is false, an empty list or an empty name, and the
 * request is still recorded. clear() drops only the records, so answers queued but not yet used
 * stay for later questions.
 */
#include "app/ScriptedDesktop.h"

namespace brivano::testing {

QStringList ScriptedDesktop::boxTexts() const {
    QStringList texts;
    for (const RecordedBox& box : m_boxes)
        texts.append(box.text);
    return texts;
}

void ScriptedDesktop::clear() {
    m_boxes.clear();
    m_fileDialogs.clear();
    m_shownFiles.clear();
    m_openedUrls.clear();
}

void ScriptedDesktop::showNotice(QWidget*, const QString& text) {
    m_boxes.append({RecordedBox::Kind::Notice, QString(), text});
}

void ScriptedDesktop::showError(QWidget*, const QString& caption, const QString& text) {
    m_boxes.append({RecordedBox::Kind::Error, caption, text});
}

void ScriptedDesktop::showIconlessError(QWidget*, const QString& text) {
    m_boxes.append({RecordedBox::Kind::IconlessError, QString(), text});
}

bool ScriptedDesktop::confirm(QWidget*, const QString& text) {
    m_boxes.append({RecordedBox::Kind::Confirm, QString(), text});
    // Each queued answer is used once: after a single answerConfirm(true), the second confirm
    // returns false.
    return m_confirmAnswers.isEmpty() ? false : m_confirmAnswers.dequeue();
}

QStringList ScriptedDesktop::openFileNames(QWidget*, const app::FileDialogRequest& request) {
    m_fileDialogs.append(request);
    return m_openAnswers.isEmpty() ? QStringList() : m_openAnswers.dequeue();
}

QString ScriptedDesktop::saveFileName(QWidget*, const app::FileDialogRequest& request) {
    m_fileDialogs.append(request);
    return m_saveAnswers.isEmpty() ? QString() : m_saveAnswers.dequeue();
}

void ScriptedDesktop::showInFileManager(const QString& path) {
    m_shownFiles.append(path);
}

bool ScriptedDesktop::openUrl(const QUrl& url) {
    m_openedUrls.append(url);
    return m_openUrlSucceeds;
}

} // namespace brivano::testing
