/*
 * Collects the text of Qt warnings by installing a message handler for one scope and restoring the
 * earlier one at its end.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The warnings said while it lives.
struct HeardWarnings {
    HeardWarnings() {
        heard().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg) heard().append(text);
        });
    }
    ~HeardWarnings() { qInstallMessageHandler(previous); }
    HeardWarnings(const HeardWarnings &) = delete;
    HeardWarnings &operator=(const HeardWarnings &) = delete;
    // Static because the handler is a plain function pointer and can capture nothing.
    static QStringList &heard() {
        static QStringList said;
        return said;
    }
    QtMessageHandler previous = nullptr;
};
