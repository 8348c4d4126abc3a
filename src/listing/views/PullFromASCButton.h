#pragma once

#include "listing/ASCPullSheetModel.h"

#include <QPointer>
#include <QPushButton>

class ASCPullSheet;
class ObjectStore;

// A button that opens the listing import sheet; the new draft goes to
// onDraftCreated when given. Compact shows the symbol alone. The clock is the
// screen's, which stamps the imported draft.
class PullFromASCButton : public QPushButton {
    Q_OBJECT
public:
    static const QString tooltipText;

    PullFromASCButton(ObjectStore &store, const Clock &clock, const QString &label, bool compact,
                      ASCPullSheetModel::DraftCallback onDraftCreated = {}, QWidget *parent = nullptr);

    // The sheet while it is open.
    ASCPullSheet *sheet() const { return m_sheet; }
    // Builds the sheet it opens (tests give one whose client talks to a fake).
    using SheetFactory = std::function<ASCPullSheet *(QWidget *parent, ASCPullSheetModel::DraftCallback onDraftCreated)>;
    void setSheetFactory(SheetFactory factory) { m_factory = std::move(factory); }

    void openSheet();

private:
    ObjectStore &m_store;
    const Clock &m_clock;
    ASCPullSheetModel::DraftCallback m_onDraftCreated;
    SheetFactory m_factory;
    QPointer<ASCPullSheet> m_sheet;
};
