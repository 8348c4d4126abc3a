#pragma once

#include "ai/AIService.h"
#include "marketing/GitLogReader.h"
#include "store/MetadataDraft.h"
#include "store/PersistentId.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;

enum class ChangelogSource { gitLog, screenshots };
enum class ChangelogAudience { general, power, business, devs };

namespace Changelog {
const QList<ChangelogSource> &allSources();
const QList<ChangelogAudience> &allAudiences();
QString rawValue(ChangelogSource source);       // the label shown
QString rawValue(ChangelogAudience audience);   // the label shown and the text the model gets
std::optional<ChangelogSource> sourceFrom(const QString &raw);
std::optional<ChangelogAudience> audienceFrom(const QString &raw);
// Lines of recognized text: pieces between newline characters, empty ones left out.
int lineCount(const QString &text);
}

// The release-notes writer's state: the source and audience, the app name,
// the git log (typed, pasted or read from a project folder), the two
// screenshots with their recognized text, the notes the model wrote, and the
// one status line. Applying writes the notes into a draft's What's New.
class ChangelogModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangelogModel)
public:
    static constexpr int whatsNewLimit = 4000;

    // `ai` null: the model makes its own service from the settings.
    explicit ChangelogModel(ObjectStore &store, AIService *ai = nullptr, GitLogReader reader = GitLogReader(),
                            QObject *parent = nullptr);

    AIService &ai() { return *m_ai; }
    const QList<MetadataDraft> &drafts() const { return m_drafts; }   // newest update first

    ChangelogSource source = ChangelogSource::gitLog;
    ChangelogAudience audience = ChangelogAudience::general;
    QString appName;
    QString gitLog;
    QImage beforeImage, afterImage;
    QString beforeText, afterText;

    void setSource(ChangelogSource value);
    void setGitLog(const QString &text);
    QString output() const { return m_output; }
    bool isRunning() const { return m_running; }
    bool isReadingGitLog() const { return m_readingGitLog; }
    std::optional<QString> status() const { return m_status; }
    std::optional<PersistentId> applyTarget() const { return m_applyTarget; }
    void setApplyTarget(const PersistentId &id) { m_applyTarget = id; }
    // The draft an apply writes to: the chosen one, else the newest.
    std::optional<MetadataDraft> applyDraft() const;

    bool canGenerate() const;
    QCoro::Task<> generate();

    enum class Slot { before, after };
    // Sets the slot's image, then recognizes its text.
    QCoro::Task<> pickImage(Slot slot, QImage image);
    QCoro::Task<> readGitLog(QString folder);

    // The question to ask before an apply, or none when it can go ahead: the
    // draft's What's New holds other text, or the notes are over the limit.
    std::optional<QString> applyQuestion() const;
    void applyToWhatsNew();

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();   // output, running flags, status
    void draftsChanged();

private:
    void setStatus(std::optional<QString> status);
    void reloadDrafts();

    ObjectStore &m_store;
    AIService *m_ai;
    GitLogReader m_reader;
    QList<MetadataDraft> m_drafts;
    QString m_output;
    bool m_running = false;
    bool m_readingGitLog = false;
    std::optional<QString> m_status;
    std::optional<PersistentId> m_applyTarget;
};
