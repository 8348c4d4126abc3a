#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"

#include <QWidget>

#include <functional>
#include <optional>

class CapsuleLabel;
class ElidingLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class ReviewDetailModel;
class ReviewsModel;
class StarRow;
struct AIEndpoint;

// The right-hand pane of the Reviews tool: one review in full (stars,
// territory, title, the selectable body, nickname and date) and the reply
// card (the editor, its character count, the on-device model's draft and
// translation, delete and submit or update). Its editing state lives in a
// ReviewDetailModel of its own; submit and delete go through the screen's
// ReviewsModel. Outside text is shown as plain text. The pane has no scroll
// area of its own: it is as tall as its content (the body as tall as its
// text) and scrolls with the screen's page.
class ReviewDetailView : public QWidget {
    Q_OBJECT
public:
    ReviewDetailView(ReviewsModel &reviews, const CustomerReview &review, const ASCCredentials &credentials,
                     std::optional<AIEndpoint> endpoint, QWidget *parent = nullptr);
    ~ReviewDetailView() override;

    void setReview(const CustomerReview &review);
    void setCredentials(const ASCCredentials &credentials);
    // Shows `line` (the screen's status card, telling how a reply or its
    // deletion went) under the reply card, where the write was sent from. The
    // screen takes it back before the pane goes.
    void holdOutcomeLine(QWidget *line);
    ReviewDetailModel &model() const { return *m_model; }

    // Asked before a reply is deleted; true goes ahead. By default a question dialog.
    std::function<bool(QWidget *parent)> confirmDelete;

    // What the pane shows, for tests and the screenshot.
    QLabel *titleLabel() const { return m_title; }
    QPlainTextEdit *bodyView() const { return m_body; }
    QLabel *nicknameLabel() const;
    QLabel *dateLabel() const { return m_date; }
    QLabel *headerLabel() const { return m_header; }
    CapsuleLabel *stateBadge() const { return m_badge; }
    CapsuleLabel *territoryBadge() const { return m_territory; }
    QPlainTextEdit *editor() const { return m_editor; }
    // While the editor holds a reply read back as not posted: the reply App
    // Store Connect holds (under the heading) and the note above the editor.
    QLabel *postedLabel() const { return m_posted; }
    QLabel *unsentLabel() const { return m_unsent; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *aiDraftButton() const { return m_aiDraft; }
    QPushButton *translateButton() const { return m_translate; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *submitButton() const { return m_submit; }

private:
    QWidget *buildReviewCard();
    QWidget *buildReplyCard();
    void showReview();
    void showDraft();
    void showActions();
    void requestDelete();

    ReviewDetailModel *m_model;
    ReviewsModel &m_reviews;
    StarRow *m_stars = nullptr;
    CapsuleLabel *m_territory = nullptr;
    QLabel *m_title = nullptr;
    QPlainTextEdit *m_body = nullptr;
    ElidingLabel *m_nickname = nullptr;
    QLabel *m_date = nullptr;
    QLabel *m_header = nullptr;
    CapsuleLabel *m_badge = nullptr;
    QLabel *m_posted = nullptr;
    QLabel *m_unsent = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_count = nullptr;
    int m_outcomeAt = 0;   // where the column holds a write's outcome line: under the reply card
    QPushButton *m_aiDraft = nullptr;
    QPushButton *m_translate = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_submit = nullptr;
};
