#pragma once

#include "platform/SettingKey.h"

// The settings of the on-device model.
namespace AIKeys {

// The chat-completions server's base address ("/models" and "/chat/completions" are below it).
inline const SettingKey<QString> endpoint{QStringLiteral("Tolvaren.AI.Endpoint"),
                                          QStringLiteral("http://127.0.0.1:8080/v1")};
// The model to ask; empty: the first model the server lists.
inline const SettingKey<QString> model{QStringLiteral("Tolvaren.AI.Model"), QString()};

}
