#pragma once

#include <QString>

// A settings key with the value a read gives when the key is absent or holds
// another type. Each module declares its keys once, in <Module>Keys.h, and
// reads them through Defaults::read(key); a key converts to its name wherever
// Defaults takes one (setValue, remove, the changed signal).
template <typename T>
struct SettingKey {
    QString name;
    T fallback{};

    operator const QString &() const { return name; }
};
