#pragma once

#include <QComboBox>

// The storefront picker beside the search field: a combo box whose entries
// are a flag and a short name ("🇺🇸 US"). It draws the chosen entry's flag from
// a picture made once a run (FlagPicture) rather than as text, which decodes
// the flag's colour bitmap again at every paint. The list it opens draws its
// entries as text.
class StorefrontPicker final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
