// The help window: the program's manual, HTML pages built into the program as Qt resources under
// ":/help", shown in a browser with Contents, Back and Forward. Each page has a topic number;
// F1 and "Help " in the window open topic 100, the contents page.
//
// The window is not modal: the manual can stay open beside the player. GUI thread only.
#pragma once

#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace brivano::app {

inline constexpr int kHelpContentsTopic = 100;

// The page of a topic number; the contents page for a number that has none.
QUrl HelpTopicUrl(int topic);
// The topic numbers that have a page of their own, in the order of the contents.
QList<int> HelpTopics();

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page of `topic` and brings the window to the front.
    void showHelpTopic(int topic);

    QTextBrowser* browser() const { return m_browser; }

private:
    void updateTitle();

    QTextBrowser* m_browser = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
};

} // namespace brivano::app
