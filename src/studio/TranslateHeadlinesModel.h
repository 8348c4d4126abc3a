#pragma once

#include "ai/AIAvailability.h"
#include "store/PersistentId.h"
#include "store/ScreenshotLocaleEntry.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AIService;
class ObjectStore;

// The headline translation sheet's state and run: the project's further
// locales (by code), the ticked ones, and one fresh model question per ticked
// locale, strictly one after another, each answer written into that locale's
// entry. The project and the entry are read again after every answer; an
// entry deleted meanwhile drops its answer and counts as failed.
class TranslateHeadlinesModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslateHeadlinesModel)
public:
    TranslateHeadlinesModel(ObjectStore &store, PersistentId project, AIService *service, QObject *parent = nullptr);
    ~TranslateHeadlinesModel() override;

    QString primaryLocale() const;
    QList<ScreenshotLocaleEntry> entries() const;
    AIAvailability availability() const;

    QSet<QString> selection() const { return m_selection; }
    void setSelected(const QString &code, bool selected);
    void selectAll();
    void clearSelection();

    bool isRunning() const { return m_running; }
    std::optional<QString> progressText() const { return m_progress; }
    std::optional<QString> statusMessage() const { return m_status; }
    bool statusIsFailure() const { return m_failed; }
    bool canTranslate() const;
    // "Translate 1 locale", "Translate 3 locales", "Translating…"
    QString translateButtonTitle() const;

    static QString instructions(const QString &primary, const QString &target);
    static QString prompt(const QString &appName, const QString &headline, const QString &subheadline);

    QCoro::Task<> translateSelected();

Q_SIGNALS:
    void changed();

private:
    ObjectStore &m_store;
    PersistentId m_projectID;
    AIService *m_service;
    QSet<QString> m_selection;
    bool m_running = false;
    std::optional<QString> m_progress;
    std::optional<QString> m_status;
    bool m_failed = false;
};
