#pragma once

// Small pieces the tables of screen models share: a JSON:API resource, a
// store file of a test's own, and the wait for a model's loads.
#include "store/ObjectStore.h"
#include "support/Temp.h"

#include <QJsonObject>
#include <QString>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace modelwork {

inline QJsonObject resource(const QString &type, const QString &id, const QJsonObject &attributes) {
    return {{"type", type}, {"id", id}, {"attributes", attributes}};
}

// A store file of the test's own, for the models that read a draft or a
// project, or write what they pulled.
struct Library {
    TempFolder folder;
    ObjectStore store;
    Library() { EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite")))); }
};

// Waits for a model's loads to end, as its view does (on its changed signal).
template <class Model> QCoro::Task<> settled(Model *model) {
    while (model->isLoading()) co_await qCoro(model, &Model::changed);
}

}
