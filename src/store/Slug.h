#pragma once

#include <QString>

// A URL-safe name made from a title: lower-cased (locale-independent), every
// character that is no letter, mark or number becomes "-", runs of "-"
// become one, and none is left at either end. Letters of any script stay.
// The result may be empty.
QString makeSlug(const QString &title);
