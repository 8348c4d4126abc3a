#pragma once

#include <QString>

// The folders the app keeps its files in, after the XDG base-directory rules
// (XDG_DATA_HOME, XDG_CONFIG_HOME, TMPDIR are honoured). Folders are created
// on first use.
namespace Paths {
QString dataDir();     // ~/.local/share/Tolvaren: the object store and its blobs
QString configDir();   // ~/.config/Tolvaren: the defaults file
QString cacheDir();    // ~/.cache/Tolvaren: files that can be made again (rendered icons)
QString tempDir();     // a per-user folder below the system temp folder
}
