#pragma once

#include "connect/ASCCredentials.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class GlassCard;
class QVBoxLayout;

// What the App Store Connect figure screens (analytics, crashes, conversion
// funnel) share: the credentials they read, the section column under their
// header that is rebuilt from the model, the first load once the stored
// credentials are read, and the orange notice card above the figures.
class AnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    ~AnalyticsScreen() override;

protected:
    // `credentials`: where the screen reads them; none: the stored credentials
    // (a change of them rebuilds the screen).
    AnalyticsScreen(std::function<ASCCredentials()> credentials, QWidget *parent);

    ASCCredentials credentials() const;

    // Adds the column of sections under the header, `spacing` apart, and the
    // stretch below it; rebuildSections() fills m_sections.
    void addSections(QVBoxLayout *column, int spacing);

    // Rebuilds the sections once the event loop is back (many model signals, one rebuild).
    void scheduleRebuild();
    // Rebuilds the sections now and shows them.
    void rebuild();
    virtual void rebuildSections() = 0;

    // Started when the screen is first shown, once the stored credentials are read.
    virtual QCoro::Task<> firstLoad() = 0;
    void showEvent(QShowEvent *event) override;

    // A card holding one orange notice line (a status, a missing piece, a gap in
    // the figures); `trailing` (a Retry button) stands at its right.
    GlassCard *noticeCard(const QString &objectName, const QString &symbol, const QString &text, QWidget *trailing = nullptr);

    QVBoxLayout *m_sections = nullptr;

private:
    std::function<ASCCredentials()> m_credentials;
    bool m_rebuildPending = false;
};
