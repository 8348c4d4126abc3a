#pragma once

#include "ui/ShellRegistry.h"

#include <QUrl>
#include <QWidget>

class CredentialsStore;
class Defaults;
class QLabel;

// The "About" tab: version and identity, a readiness checklist, and links to
// the maker's pages.
class AboutSettingsView : public QWidget {
    Q_OBJECT
public:
    AboutSettingsView(CredentialsStore &store, Defaults &defaults, CredentialsStatusHook searchAds,
                      QWidget *parent = nullptr);

    // "1.2 (45)"; "?" stands in for a part that is missing.
    static QString versionString(const QString &shortVersion, const QString &build);
    static QUrl productPage();     // https://ulmora.com/tolvaren
    static QUrl changelogPage();   // changelog.html beneath it
    static QUrl supportMail();

    enum class RowState { passes, optional, actionNeeded };
    // The readiness rows, in order: their titles and states now.
    QList<QPair<QString, RowState>> readiness() const;

private:
    struct Row {
        QString title;
        bool optional = false;
        std::function<bool()> passes;
        QLabel *icon = nullptr;
        QLabel *status = nullptr;
    };
    void refresh();

    QList<Row> m_rows;
};
