// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs the desktop way: the "Run Mails program" choice, desktop entries and their Exec lines.
#include "DesktopLaunch.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

// The escapes of a desktop entry's string values, undone before the Exec quoting is read.
QString UnescapeValue(const QString& value) {
    // Walks the value once. Only "\s", "\n", "\t" and "\r" become their characters here, and a
    // backslash that is the last character has nothing after it, so it is copied as it is.
    // Example: a\sb\"c becomes a b\"c.
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        default:
            // "\\" and the escapes of the Exec quoting ("\"", "\$", ...) stay for the quoting pass.
            out.append(u'\\');
            out.append(next);
        }
    }
    return out;
}

bool IsFieldCode(QChar c) {
    // These are the letters that count as field codes after a "%". A "%" followed by any other
    // letter is kept as it stands.
    return QStringLiteral("fFuUdDnNickvm").contains(c);
}

// Field codes stand for files or URLs the launcher would hand over; Mervo hands over none, so they go.
QString WithoutFieldCodes(const QString& word) {
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        // A "%" at the very end of a word has no code after it and is copied. Example: --x=%f%%
        // becomes --x=%.
        if (word.at(i) == u'%' && i + 1 < word.size()) {
            const QChar code = word.at(i + 1);
            if (code == u'%') {
                out.append(u'%');
                ++i;
                continue;
            }
            if (IsFieldCode(code)) {
                ++i;
                continue;
            }
        }
        out.append(word.at(i));
    }
    return out;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

QStringList SplitExecLine(const QString& exec) {
    // Unescaping comes first, so a "\s" in the value becomes a blank that splits words like any
    // other, unless it is inside quotes.
    const QString text = UnescapeValue(exec);
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text.at(i)))
            ++i;
        if (i == text.size())
            break;
        QString word;
        bool quoted = false;
        while (i < text.size() && !IsBlank(text.at(i))) {
            const QChar c = text.at(i);
            // Quoted and unquoted pieces that touch join into one word: a"b c"d gives the single
            // word ab cd. Inside the quotes a backslash keeps the next character literally.
            if (c == u'"') {
                quoted = true;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    const QChar q = text.at(i++);
                    if (q == u'"') {
                        closed = true;
                        break;
                    }
                    if (q == u'\\' && i < text.size())
                        word.append(text.at(i++));
                    else
                        word.append(q);
                }
                // A quote left open makes the whole line unreadable, so the caller gets no words
                // rather than a partial command.
                if (!closed)
                    return {};
                continue;
            }
            word.append(c);
            ++i;
        }
        // A word that was nothing but a field code stands for nothing at all.
        if (!quoted && word.size() == 2 && word.at(0) == u'%' && IsFieldCode(word.at(1)))
            continue;
        words.append(WithoutFieldCodes(word));
    }
    return words;
}

QString DesktopEntryExec(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        // Lines are trimmed, so indentation around group headers and keys does not matter.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Every group header switches the flag, so only keys up to the next group count.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (inEntry && line.startsWith(u"Exec")) {
            const qsizetype equals = line.indexOf(u'=');
            // The key must be exactly "Exec", so a key with a suffix such as a locale in brackets
            // is passed over. The first matching line wins.
            if (equals > 0 && line.left(equals).trimmed() == u"Exec")
                return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}

LaunchCommand MailProgramCommand(const QString& customMail) {
    LaunchCommand command;
    const QString text = customMail.trimmed();
    // The comparison is made after trimming, so " Mail client " also chooses the mailto: handler.
    if (text.isEmpty() || text == QLatin1String(DefaultMailClient)) {
        command.Url = QUrl(QStringLiteral("mailto:"));
        return command;
    }
    QStringList words;
    // Only a name ending in ".desktop" that is an existing file is read as an entry. Anything
    // else, even with that ending, is split as a command line.
    if (text.endsWith(QStringLiteral(".desktop")) && QFileInfo(text).isFile()) {
        const QString exec = DesktopEntryExec(text);
        if (exec.isEmpty()) {
            command.Problem = QStringLiteral("The desktop entry %1 has no Exec line").arg(text);
            return command;
        }
        words = SplitExecLine(exec);
    } else {
        words = SplitExecLine(text);
    }
    // This is empty when the quoting is broken or the text holds nothing but blanks and lone field
    // codes.
    if (words.isEmpty()) {
        command.Problem = QStringLiteral("The mail program \"%1\" can't be read as a command").arg(text);
        return command;
    }
    // The first word is the program and the rest are its arguments, handed over without a shell.
    command.Program = words.takeFirst();
    command.Arguments = words;
    return command;
}

} // namespace platform
