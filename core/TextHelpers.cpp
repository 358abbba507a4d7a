// SPDX-License-Identifier: GPL-3.0-or-later
// Small text functions shared by the main window and the windows opened from it.
#include "TextHelpers.h"

#include <algorithm>

namespace core {

namespace {
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}
} // namespace

bool StartsWithDigit(const QString& text) {
    return !text.isEmpty() && text.at(0) >= u'0' && text.at(0) <= u'9';
}

bool IsNumberText(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size() - 1;
    while (first <= last && isBlankOrControl(text.at(first)))
        ++first;
    while (last >= first && isBlankOrControl(text.at(last)))
        --last;
    if (first > last)
        return false;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = text.at(i);
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u'-'))
            return false;
    }
    return true;
}

QString CopyFrom(const QString& text, int from, int count) {
    if (from < 1)
        from = 1;
    if (from > text.size())
        return {};
    if (count < 1)
        return text.mid(from - 1);
    return text.mid(from - 1, count);
}

QString ReplaceAt(const QString& text, int position, const QString& newText, int oldLength) {
    QString result = text;
    const qsizetype at = std::clamp<qsizetype>(position - 1, 0, result.size());
    if (oldLength > 0)
        result.remove(at, oldLength);
    if (!newText.isEmpty())
        result.insert(at, newText);
    return result;
}

QString RightPart(const QString& text, int n) {
    if (n < 0 || text.size() < n)
        return {};
    return text.right(n);
}

QString ReplaceAll(const QString& text, const QString& findText, const QString& newText) {
    if (findText.isEmpty() || !text.contains(findText))
        return text;
    // The replaced part goes to the result and is never searched again, so a new text that holds the
    // find text cannot make the loop run for ever.
    QString result;
    result.reserve(text.size());
    qsizetype scanned = 0;
    for (qsizetype at = text.indexOf(findText); at >= 0; at = text.indexOf(findText, scanned)) {
        result += QStringView(text).mid(scanned, at - scanned);
        result += newText;
        scanned = at + findText.size();
    }
    result += QStringView(text).mid(scanned);
    return result;
}

} // namespace core
