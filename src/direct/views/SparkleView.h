/*
 * Declares the Sparkle screen as a thin layer over a SparkleModel. The build methods create the
 * controls once, user actions go through m_dialogs to the model, and refresh() copies the model's
 * state back into the controls. The key, signature and appcast are read from the model, so the
 * widgets are never the place to look them up.
 */
#pragma once

#include "direct/SparkleModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class CodeBox;
class GlassCard;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The Sparkle screen: the update-signing key, signing a release and the
// appcast editor, with one status line for every action.
class SparkleView final : public QWidget {
    Q_OBJECT
public:
    // Everything the screen asks the user in a panel. An empty optional or a false from confirm
    // means that the action is dropped.
    struct Dialogs {
        std::function<std::optional<QString>()> pickKeyFile;
        std::function<std::optional<QString>()> pickArchive;
        std::function<std::optional<QString>()> askAppcastPath;
        std::function<bool(const QString &title, const QString &message, const QString &action)> confirm;
    };

    explicit SparkleView(ObjectStore *store, SparkleModel::Options options = {}, QWidget *parent = nullptr);
    ~SparkleView() override;

    SparkleModel &model() { return *m_model; }
    // Replaces the whole set, the built-in panels included: a function left empty turns its action
    // into a no-op.
    void setDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }

private:
    QWidget *buildExplainerCard();
    QWidget *buildKeyCard();
    QWidget *buildSignCard();
    QWidget *buildAppcastCard();
    QWidget *buildStatusCard();
    void refresh();
    void regenerate();
    void importKey();
    void signRelease();
    void saveAppcast();

    // Set by the constructor, with the view as its QObject parent.
    SparkleModel *m_model;
    Dialogs m_dialogs;

    QLabel *m_keyBadge = nullptr;
    QLabel *m_keyBadgeIcon = nullptr;
    QLabel *m_keyError = nullptr;
    QWidget *m_publicSection = nullptr;
    CodeBox *m_publicKey = nullptr;
    GlassCard *m_backupBox = nullptr;
    CodeBox *m_privateKey = nullptr;
    QPushButton *m_generate = nullptr;
    QPushButton *m_regenerate = nullptr;
    QPushButton *m_import = nullptr;

    QPushButton *m_sign = nullptr;
    QLabel *m_signHint = nullptr;
    QWidget *m_lastSignature = nullptr;
    CodeBox *m_signature = nullptr;
    QLabel *m_length = nullptr;

    // Each line editor with the config member it edits, filled while the appcast card is built and
    // read by refresh().
    QList<std::pair<QLineEdit *, QString SparkleConfig::*>> m_fields;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_generateXml = nullptr;
    QPushButton *m_copyXml = nullptr;
    QPushButton *m_saveXml = nullptr;
    QLabel *m_signFirst = nullptr;
    QLabel *m_stale = nullptr;
    QWidget *m_previewSection = nullptr;
    QPlainTextEdit *m_xml = nullptr;

    QWidget *m_statusCard = nullptr;
    QLabel *m_status = nullptr;
};
