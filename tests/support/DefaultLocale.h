#pragma once

#include <QLocale>

// The default locale a test means, put back when it ends.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    explicit DefaultLocale(const char *name) : DefaultLocale(QLocale(QString::fromLatin1(name))) {}
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    QLocale m_before;
};
