// SPDX-License-Identifier: GPL-3.0-or-later
// Walks the lines of a text without copying them; a line is given without its CR LF or LF.
#pragma once

#include <QByteArrayView>

#include <cstring>

class LineCursor {
public:
    explicit LineCursor(QByteArrayView text)
        : FBegin(text.data()), FPos(text.data()), FEnd(text.data() + text.size()) {}
    bool AtEnd() const { return FPos >= FEnd; }
    qsizetype Offset() const { return FPos - FBegin; }
    QByteArrayView Next() {
        const char* lf = static_cast<const char*>(std::memchr(FPos, '\n', static_cast<size_t>(FEnd - FPos)));
        const char* lineEnd = lf ? lf : FEnd;
        QByteArrayView line(FPos, lineEnd - FPos);
        if (line.endsWith('\r'))
            line.chop(1);
        FPos = lf ? lf + 1 : FEnd;
        return line;
    }

private:
    const char* FBegin;
    const char* FPos;
    const char* FEnd;
};
