#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failed store operation. description() is a sentence for the user.
class StoreError : public std::exception {
public:
    explicit StoreError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};
