/*
 * Declares a screen widget that keeps one ChangelogModel and the controls that show it. Its public
 * actions can be called from outside, while the build, pick and refresh steps stay private. The
 * file panel and the confirmation are stored as replaceable callables, so a caller can answer them
 * without a real dialog.
 */
#pragma once

#include "marketing/views/MarketingWidgets.h"

#include <QWidget>

class AIService;
class ChangelogModel;
class GitLogReader;
class GlassCard;
class ObjectStore;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

// The AI Changelog screen: release notes from a git log (typed, pasted or
// read from a project folder) or from two screenshots, written by the
// on-device model, copied or applied to a draft's What's New.
class ChangelogView final : public QWidget {
    Q_OBJECT
public:
    ChangelogView(ObjectStore &store, AIService *ai, const GitLogReader &reader, QWidget *parent = nullptr);
    explicit ChangelogView(ObjectStore &store, QWidget *parent = nullptr);

    // Dereferences m_model without a check, so the constructor has to set the pointer before a
    // caller can reach this.
    ChangelogModel &model() { return *m_model; }
    // Takes effect for later uses of the stored callable. Until it is called, the default from
    // MarketingWidgets::openPanel() stays in place.
    void setOpenPanel(MarketingWidgets::FilePanel panel) { m_openPanel = std::move(panel); }
    void setConfirm(MarketingWidgets::Confirm confirm) { m_confirm = std::move(confirm); }

    void pasteGitLog();
    void readGitLogFromFolder();
    void apply();

private:
    void build();
    QWidget *buildSourceCard(QWidget *parent);
    QWidget *buildGitLogCard(QWidget *parent);
    QWidget *buildScreenshotsCard(QWidget *parent);
    QWidget *buildGenerateRow(QWidget *parent);
    QWidget *buildResultCard(QWidget *parent);
    void pickImage(bool before);
    void refreshInputs();
    void refreshState();
    void refreshDrafts();

    // Unlike the widget pointers below, this has no initializer, so each constructor path must
    // give it a value.
    ChangelogModel *m_model;
    MarketingWidgets::FilePanel m_openPanel = MarketingWidgets::openPanel();
    MarketingWidgets::Confirm m_confirm = MarketingWidgets::confirmBox();
    // From here down the widget pointers start as null, and code that uses one must run after it
    // has been assigned.
    GlassCard *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    QButtonGroup *m_sources = nullptr;
    QLineEdit *m_appName = nullptr;
    QWidget *m_audienceBox = nullptr;
    QComboBox *m_audience = nullptr;
    QStackedWidget *m_inputs = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_logCount = nullptr;
    QLabel *m_logNotice = nullptr;
    QPushButton *m_readFolder = nullptr;
    QPushButton *m_beforeWell = nullptr;
    QPushButton *m_afterWell = nullptr;
    QLabel *m_beforeLines = nullptr;
    QLabel *m_afterLines = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_status = nullptr;
    GlassCard *m_result = nullptr;
    QTextBrowser *m_output = nullptr;
    QWidget *m_applyRow = nullptr;
    QComboBox *m_applyPicker = nullptr;
};
