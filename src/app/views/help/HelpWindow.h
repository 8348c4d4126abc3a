#pragma once

#include "app/help/HelpTopic.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTreeView;
class HelpPageView;
class HelpTopicFilter;
class HelpTopicModel;

// The help window ("help"): the manual's topics in their sections on the left, with a search
// field that filters them, and the selected topic's page on the right. A new window opens on
// the welcome page; nothing of it is saved.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Opens the one help window, or brings it to the front when it is already open. A topic
    // id (a topic's raw value, such as "ascAPIKey") selects that page; an empty or unknown id
    // leaves the selection as it is. `parent` only places a new window over that window.
    static HelpWindow *showHelp(QWidget *parent = nullptr, const QString &topicId = {});
    // The open help window, if any.
    static HelpWindow *instance();

    // Called with a settings tab's name ("On-device model", "Distribution") when a page's
    // link to the settings is clicked. The shell installs it; until then such links do nothing.
    static void setSettingsOpener(std::function<void(const QString &tab)> opener);

    HelpTopic selectedTopic() const { return m_selected; }
    void selectTopic(HelpTopic topic);
    HelpPageView *currentPage() const { return m_page; }

signals:
    void topicChanged(HelpTopic topic);

private:
    void applySearch(const QString &query);
    void showPage(HelpTopic topic);
    void openLink(const QString &link);

    HelpTopicModel *m_model = nullptr;
    HelpTopicFilter *m_filter = nullptr;
    QLineEdit *m_search = nullptr;
    QTreeView *m_topics = nullptr;
    QLabel *m_noMatches = nullptr;
    QScrollArea *m_scroll = nullptr;
    HelpPageView *m_page = nullptr;
    HelpTopic m_selected = HelpTopic::welcome;
    bool m_filtering = false;
};
