// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ contact file "ZanCQ.bkm" and the status table the ICQ windows share.
#include "IcqContacts.h"

#include "im/IcqConnection.h"

#include <QPainter>

namespace utilities {

namespace {
constexpr IcqStatus kStatuses[IcqStatusCount] = {
    {0xFFFFFFFFu, "", "", ""},
    {0, "Login successful with status <ON LINE>", "Your ICQ status is now <ON LINE>", "On line"},
    {256, "Login successful with status <INVISIBLE>", "Your ICQ status is now <INVISIBLE>", "Invisible"},
    {5, "Login successful with status <NOT AVAILABLE>", "Your ICQ status is now <NOT AVAILABLE>", "Not available"},
    {32, "Login successful with status <FREE FOR CHAT>", "Your ICQ status is now <FREE FOR CHAT>", "Free for chat"},
    {17, "Login successful with status <OCCUPIED>", "Your ICQ status is now <OCCUPIED>", "Occupied"},
    {1, "Login successful with status <AWAY>", "Your ICQ status is now <AWAY>", "Away"},
    {19, "Login successful with status <DO NOT DISTRUB>", "Your ICQ status is now <DO NOT DISTRUB>", "Do not disturb"},
};
} // namespace

// Replacing CR and LF before trimming lets a stray one at either end be trimmed away, while one in
// the middle stays as a blank inside a field.
IcqContact ParseContactLine(QString line) {
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    line = line.trimmed();
    // Fields between the first and last "|" are dropped: "123|x|Bob" gives number "123" and name
    // "Bob", and "123|" gives an empty name.
    const qsizetype first = line.indexOf(u'|');
    if (first < 0)
        return {QStringLiteral(" "), line};
    return {line.left(first), line.mid(line.lastIndexOf(u'|') + 1)};
}

std::optional<IcqContact> ContactOfLine(const QString& line) {
    // Both tests must pass, so a line without "|" is refused whatever ParseContactLine made of it.
    const IcqContact contact = ParseContactLine(line);
    // A line without a number would take the place of the blank row and stop every log-in of the session.
    if (!line.contains(u'|') || !IsContactNumber(contact.Number))
        return std::nullopt;
    return contact;
}

// The file is returned whatever Load reports, so a caller cannot tell an unreadable file from one
// with no lines.
core::TRecordFile LoadContactFile(const QString& path) {
    core::TRecordFile file;
    file.Load(path);
    return file;
}

// Lines holding no contact are skipped, so an index into the result is not an index into the
// file's lines.
QList<IcqContact> ContactsOf(const core::TRecordFile& file) {
    QList<IcqContact> contacts;
    for (const QString& line : file.Lines())
        if (const auto contact = ContactOfLine(line))
            contacts.append(*contact);
    return contacts;
}

namespace {

// Both fields must match, so a renamed contact no longer claims its old line and is written afresh
// by ContactLine.
bool SameContact(const IcqContact& a, const IcqContact& b) {
    return a.Number == b.Number && a.Name == b.Name;
}

// For a name that passes IsContactNameStorable this gives back what ParseContactLine reads: "123"
// and "Bob" become "123|Bob".
QString ContactLine(const IcqContact& contact) {
    return contact.Number + u'|' + contact.Name;
}

} // namespace

// Example: read lines "# note", "1|A", "2|B" and contacts {2,B}, {3,C}: {2,B} claims the third
// line and {3,C} none; "# note" is copied, the "1|A" slot takes the copied "2|B" line, and the
// "2|B" slot takes the new line "3|C".
core::TRecordFile ContactFileFor(const core::TRecordFile& read, const QList<IcqContact>& contacts) {
    // Cleared, the copy keeps the encoding of the file read.
    core::TRecordFile file = read;
    file.Clear();
    // With no contact the non-contact lines are dropped too, so the file comes out with no line at
    // all.
    if (contacts.isEmpty())
        return file;
    // Marks read lines already claimed, so two equal contacts take two different lines in order,
    // and a second one beyond the file's copies is written fresh.
    QList<bool> used(read.Count(), false);
    // The line read for this contact, not yet given to another one; -1 for none.
    const auto lineOf = [&](const IcqContact& contact) {
        for (qsizetype i = 0; i < read.Count(); ++i) {
            const auto held = ContactOfLine(read.Line(i));
            if (!used[i] && held && SameContact(*held, contact))
                return i;
        }
        return qsizetype(-1);
    };
    // Entry k is the read line for contacts[k], or -1.
    QList<qsizetype> sources;
    for (const IcqContact& contact : contacts) {
        const qsizetype line = lineOf(contact);
        if (line >= 0)
            used[line] = true;
        sources.append(line);
    }
    const auto take = [&](qsizetype k) {
        if (sources[k] >= 0)
            file.AppendCopy(read, sources[k]);
        else
            file.Append(ContactLine(contacts[k]));
    };
    qsizetype next = 0;
    // Non-contact lines keep their place; each contact line is a slot filled in list order, and
    // slots left over after the last contact are dropped.
    for (qsizetype i = 0; i < read.Count(); ++i) {
        if (!ContactOfLine(read.Line(i)))
            file.AppendCopy(read, i);
        else if (next < contacts.size())
            take(next++);
    }
    // Contacts left once the slots run out go at the very end, after any trailing non-contact
    // lines.
    while (next < contacts.size())
        take(next++);
    return file;
}

// The error text is discarded; the caller learns only success or failure.
bool SaveContactFile(const QString& path, const core::TRecordFile& file) {
    QString error;
    return file.Save(path, error);
}

// number may be null; it is written only on success, so after a failure the caller's variable
// keeps its old value.
bool IsContactNumber(const QString& text, quint32* number) {
    quint32 value = 0;
    if (!im::ContactNumber(text, value))
        return false;
    if (number)
        *number = value;
    return true;
}

bool IsContactNameStorable(const QString& name, core::TFileEncoding encoding) {
    return !name.contains(u'|') && !name.contains(u'\r') && !name.contains(u'\n') && core::Encodable(name, encoding);
}

// Out-of-range indices are clamped: -1 gives entry 0 and 99 gives entry 7.
const IcqStatus& IcqStatusAt(int index) {
    return kStatuses[qBound(0, index, IcqStatusCount - 1)];
}

// Starts at 1, so entry 0's code never yields an index; the other seven codes differ, so each
// matches one index.
int IcqStatusIndexOf(quint32 code) {
    for (int i = 1; i < IcqStatusCount; ++i)
        if (kStatuses[i].Code == code)
            return i;
    return -1;
}

QString IcqContactStatusText(quint32 code) {
    const int index = IcqStatusIndexOf(code);
    // A code outside the table gives a null QString.
    return index < 0 ? QString() : QString::fromLatin1(kStatuses[index].ContactText);
}

QPixmap IcqStatusPicture(int index) {
    // A lamp in the status's colour with a sign on it, and the status's short name beside it.
    struct Look {
        QColor lamp;
        const char* sign;
        const char* name;
    };
    // Entry order follows kStatuses, so the selector's picture i belongs to status i.
    static const Look looks[IcqStatusCount] = {
        {QColor(140, 140, 140), "x", "Off"}, {QColor(40, 180, 60), "", "On"},     {QColor(200, 200, 200), "?", "Inv."},
        {QColor(230, 140, 30), "-", "N/A"},  {QColor(60, 200, 220), "!", "Chat"}, {QColor(200, 60, 40), "=", "Occ."},
        {QColor(240, 200, 40), ":", "Away"}, {QColor(150, 20, 20), "/", "DND"},
    };
    const Look& look = looks[qBound(0, index, IcqStatusCount - 1)];
    // Same size as the icons the ICQ window's status selector asks for.
    QPixmap picture(57, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(look.lamp.darker(160), 1.5));
    // The glow's centre sits above and left of the lamp's centre at (15,16), giving a lit
    // top-left.
    QRadialGradient glow(QPointF(12, 12), 14);
    glow.setColorAt(0, look.lamp.lighter(150));
    glow.setColorAt(1, look.lamp);
    painter.setBrush(glow);
    // Index 2 replaces the solid outline with a dashed, darker one; it must come before
    // drawEllipse to take effect.
    if (index == 2)
        painter.setPen(QPen(look.lamp.darker(200), 1.5, Qt::DashLine));
    painter.drawEllipse(QRectF(3, 4, 24, 24));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Drawn in the lamp's own rectangle, so the sign is centred on it.
    painter.drawText(QRectF(3, 4, 24, 24), Qt::AlignCenter, QString::fromLatin1(look.sign));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The name fills the space right of the lamp, x 28 to 57.
    painter.drawText(QRectF(28, 0, 29, 32), Qt::AlignCenter, QString::fromLatin1(look.name));
    return picture;
}

} // namespace utilities
