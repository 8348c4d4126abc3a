#include "store/ExternalData.h"

#include <QFile>

ExternalData ExternalData::fromFile(QString path, std::optional<QByteArray> cached) {
    ExternalData data;
    data.d = std::make_shared<State>(State{std::move(path), std::move(cached)});
    return data;
}

QByteArray ExternalData::bytes() const {
    if (!d) return {};
    if (!d->bytes) {
        QFile file(d->path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        d->bytes = file.readAll();
    }
    return *d->bytes;
}

bool ExternalData::isUnreadable() const {
    if (!d || d->bytes) return false;
    (void)bytes();
    return !d->bytes;
}
