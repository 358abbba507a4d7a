// SPDX-License-Identifier: GPL-3.0-or-later
// Writes keys back into a skin's "coord.ini", byte for byte keeping every line it does not set.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace skin {

using CoordKeys = QList<QPair<QString, QString>>;

// The text with each key of `keys` set in `section`. The section and the keys are found as the reader
// finds them (without regard to case, the first of two equal ones), so that what is written is what is
// read back; a key the section lacks is added after its last entry, and a missing section at the end.
// Other lines keep their bytes, 8-bit text included, and the file's line ends are kept.
QByteArray SetCoordKeys(const QByteArray& text, const QString& section, const CoordKeys& keys);

// Sets the keys in the file at `path` (made when absent) in one atomic replacement: after a failure the
// file is as it was, and `error` says why.
bool WriteCoordKeys(const QString& path, const QString& section, const CoordKeys& keys, QString* error = nullptr);

// Puts `text` at `path` in one atomic replacement, as above.
bool WriteCoordText(const QString& path, const QByteArray& text, QString* error = nullptr);

} // namespace skin
