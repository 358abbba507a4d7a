// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ messages window's commands, contact grid and the events of its connection component.
#include "IcqContactDialog.h"
#include "IcqContacts.h"
#include "IcqSearchDialog.h"
#include "IcqWindow.h"

#include <QScrollBar>
#include <QTextBlock>

namespace utilities {

namespace {
QString Number(quint32 value) {
    return QString::number(value);
}
QString Flag(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

// Each call adds another set of handlers, because Qt keeps duplicate lambda connections. Call this
// once per connection object, or every event is logged and shown twice. It ends by wiring the
// directory events through ConnectDirectoryEvents.
void TForm15::ConnectEvents() {
    using C = im::TICQConnection;
    connect(ICQConnection1, &C::OnLoginSuccess, this, &TForm15::LoginSuccess);
    connect(ICQConnection1, &C::OnLoginFailed, this, &TForm15::LoginFailed);
    connect(ICQConnection1, &C::OnServerNotFound, this, &TForm15::ServerNotFound);
    connect(ICQConnection1, &C::OnSessionEnded, this, &TForm15::SessionEnded);
    // The compose box is cleared here as well as in SendMessageClick, so a confirmed send leaves
    // Memo1 empty even if the user typed after pressing Send.
    connect(ICQConnection1, &C::OnMessageSent, this, [this](quint32 id) {
        Log(QStringLiteral("Message Sent ") + Number(id));
        Memo1->clear();
    });
    // History style 1 (bold black) marks messages from others. Style 2 (blue) is for URLs and user
    // info, style 3 (red) for search results, and style 0 for the user's own sends.
    connect(ICQConnection1, &C::OnMessageReceived, this, [this](quint32 uin, const QString& message) {
        AddHistory(QStringLiteral("From: ") + Number(uin) + QStringLiteral(" : ") + message, 1);
    });
    connect(ICQConnection1, &C::OnURLReceived, this,
            [this](quint32 uin, const QString& description, const QString& url) {
                AddHistory(QStringLiteral("URL: ") + Number(uin) + QStringLiteral(" : ") + description + u' ' + url, 2);
            });
    // Unlike a status change, an online notice is shown whatever the status value is.
    connect(ICQConnection1, &C::OnUserOnLine, this, [this](quint32 uin, quint32 status) {
        const QString text = IcqContactStatusText(status);
        Log(QStringLiteral("User ") + Number(uin) + QStringLiteral(" is ") + text);
        SetStatusCells(uin, text);
    });
    connect(ICQConnection1, &C::OnUserStatusChanged, this, [this](quint32 uin, quint32 status) {
        // A status that IcqStatusIndexOf does not know (index below 0) is dropped without a log
        // line or a grid change.
        if (IcqStatusIndexOf(status) < 0)
            return;
        const QString text = IcqContactStatusText(status);
        Log(QStringLiteral("User ") + Number(uin) + QStringLiteral(" status is now ") + text);
        SetStatusCells(uin, text);
    });
    connect(ICQConnection1, &C::OnUserOffLine, this, [this](quint32 uin) {
        Log(QStringLiteral("User ") + Number(uin) + QStringLiteral(" is OFFLINE."));
        // A single space is the same blank that ResetGrid and ClearStatusCells put in the status
        // column.
        SetStatusCells(uin, QStringLiteral(" "));
    });
    ConnectDirectoryEvents();
}

void TForm15::ConnectDirectoryEvents() {
    using C = im::TICQConnection;
    connect(ICQConnection1, &C::OnUserInfoReceived, this,
            [this](quint16, quint32 uin, const QString& nick, const QString& first, const QString& last,
                   const QString& email, bool authorize) {
                AddHistory(QStringLiteral("Info: ") + Number(uin) + u' ' + nick + u' ' + first + u' ' + last + u' ' +
                               email + QStringLiteral(" Authorize=") + Flag(authorize),
                           2);
            });
    connect(ICQConnection1, &C::OnUserExtInfoReceived, this,
            [this](quint16, quint32 uin, const QString& city, quint16 country, quint8 countryStatus,
                   const QString& state, quint16 age, quint8 sex, const QString& phone, const QString& homePage,
                   const QString& about) {
                // The numeric fields are written in decimal, and all nine are joined with single
                // spaces. An empty city or state therefore shows as two spaces in a row.
                const QStringList fields{city,
                                         QString::number(country),
                                         QString::number(countryStatus),
                                         state,
                                         QString::number(age),
                                         QString::number(sex),
                                         phone,
                                         homePage,
                                         about};
                AddHistory(QStringLiteral("EXT INFO : ") + Number(uin) + u' ' + fields.join(u' '), 2);
            });
    connect(ICQConnection1, &C::OnUserFound, this,
            [this](quint16, quint32 uin, const QString& nick, const QString& first, const QString& last,
                   const QString& email, bool authorize) {
                AddHistory(QStringLiteral("Found: ") + Number(uin) + u' ' + nick + u' ' + first + u' ' + last + u' ' +
                               email + QStringLiteral(" Authorize=") + Flag(authorize),
                           3);
            });
    // Without more matches the line reads just "End of search: ", with nothing after the colon.
    connect(ICQConnection1, &C::OnEndOfSearch, this, [this](quint16, bool more) {
        AddHistory(QStringLiteral("End of search: ") +
                       (more ? QStringLiteral("Server found too many matches") : QString()),
                   3);
    });
}

// The font and the palette colour come first. The style then overrides the weight and the colour:
// 1 is bold black, 2 is blue, 3 is red, and anything else keeps the palette's text colour.
void TForm15::AddHistory(const QString& text, int style) {
    QTextCharFormat format;
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    format.setFont(font);
    format.setForeground(palette().color(QPalette::Text));
    if (style == 1) {
        format.setFontWeight(QFont::Bold);
        format.setForeground(Qt::black);
    } else if (style == 2) {
        format.setForeground(Qt::blue);
    } else if (style == 3) {
        format.setForeground(Qt::red);
    }
    QTextCursor cursor(Memo3->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only after existing text, so the first entry has no empty line above
    // it.
    if (!Memo3->document()->isEmpty())
        cursor.insertBlock();
    // Inserted as text: what others send is never read as markup.
    cursor.insertText(text, format);
    // The view is scrolled to the end after each entry so the newest line stays visible.
    Memo3->verticalScrollBar()->setValue(Memo3->verticalScrollBar()->maximum());
}

// An empty grid still has one placeholder row. A single row whose first cell is missing or blank
// counts as zero contacts; for example, after ResetGrid, rowCount is 1 and item(0,0) is " ", so
// this returns 0.
int TForm15::ContactRows() const {
    const QTableWidgetItem* first = StringGrid1->item(0, 0);
    if (StringGrid1->rowCount() == 1 && (!first || first->text().trimmed().isEmpty()))
        return 0;
    return StringGrid1->rowCount();
}

void TForm15::ResetGrid() {
    StringGrid1->setRowCount(1);
    for (int column = 0; column < 3; ++column)
        StringGrid1->setItem(0, column, new QTableWidgetItem(QStringLiteral(" ")));
}

// Both sides are trimmed, so " 1234" and "1234" count as the same number.
bool TForm15::HasContactNumber(const QString& number) const {
    for (const QString& entry : ICQConnection1->Contact_List)
        if (entry.trimmed() == number.trimmed())
            return true;
    return false;
}

void TForm15::AddContact(const QString& number, const QString& name) {
    // The first contact reuses the placeholder row 0 rather than adding a row below it.
    int row = 0;
    if (ContactRows() > 0) {
        row = StringGrid1->rowCount();
        StringGrid1->setRowCount(row + 1);
    }
    SetContactRow(row, number, name, true);
    // The grid and Contact_List are kept in step: every added row also appends its number to the
    // list.
    ICQConnection1->Contact_List.append(number);
}

int TForm15::SelectedContactRow() const {
    const QList<QTableWidgetSelectionRange> ranges = StringGrid1->selectedRanges();
    // The top of the first selection range wins over the current cell. The result is bounded by
    // ContactRows, so the placeholder row gives -1.
    const int row = ranges.isEmpty() ? StringGrid1->currentRow() : ranges.first().topRow();
    return row >= 0 && row < ContactRows() ? row : -1;
}

void TForm15::SetContactRow(int row, const QString& number, const QString& name, bool resetStatus) {
    StringGrid1->setItem(row, 0, new QTableWidgetItem(number));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(name));
    // When resetStatus is false, a status cell that already exists is kept, so an edit does not
    // wipe a shown online state.
    if (resetStatus || !StringGrid1->item(row, 2))
        StringGrid1->setItem(row, 2, new QTableWidgetItem(QStringLiteral(" ")));
}

void TForm15::ClearStatusCells() {
    for (int row = 0; row < StringGrid1->rowCount(); ++row)
        StringGrid1->setItem(row, 2, new QTableWidgetItem(QStringLiteral(" ")));
}

void TForm15::SetStatusCells(quint32 uin, const QString& text) {
    const QString number = Number(uin);
    for (int row = 0; row < ContactRows(); ++row)
        if (StringGrid1->item(row, 0)->text() == number)
            StringGrid1->setItem(row, 2, new QTableWidgetItem(text));
}

// Returns 0 when not logged in or when the target field is blank. Callers treat 0 as having no
// target and stop there.
quint32 TForm15::CommandTarget() {
    if (!ICQConnection1->LoggedIn() || Edit1->text().trimmed().isEmpty())
        return 0;
    quint32 uin = 0;
    if (!IsContactNumber(Edit1->text(), &uin))
        ShowMessage(this, QStringLiteral("'%1' is not a valid integer value").arg(Edit1->text().trimmed()));
    return uin;
}

void TForm15::SendMessageClick() {
    const quint32 uin = CommandTarget();
    if (uin == 0)
        return;
    // Line feeds become CR LF before sending. The history line shows the converted text.
    const QString text = Memo1->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    ICQConnection1->Send(uin, text);
    AddHistory(QStringLiteral("To:") + Edit1->text().trimmed() + QStringLiteral(" :") + text, 0);
    Memo1->clear();
}

void TForm15::SendUrlClick() {
    const quint32 uin = CommandTarget();
    // A return value of 0 from SendURL is taken as failure, and the connection's last error is
    // logged.
    if (uin != 0 && ICQConnection1->SendURL(uin, Memo1->toPlainText(), Edit2->text()) == 0)
        Log(ICQConnection1->LastError());
}

void TForm15::SearchClick() {
    TForm16 search(*ICQConnection1, this);
    search.ShowMessage = ShowMessage;
    search.exec();
}

// Only the first Contact_List entry with this number is removed. Removing the last remaining
// contact resets the grid to the placeholder row rather than removing the row, so the grid always
// keeps one row.
void TForm15::DeleteClick() {
    const int row = SelectedContactRow();
    if (row < 0 || StringGrid1->item(row, 0)->text().trimmed().isEmpty())
        return;
    const QString number = StringGrid1->item(row, 0)->text().trimmed();
    QStringList& list = ICQConnection1->Contact_List;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].trimmed() == number) {
            list.removeAt(i);
            break;
        }
    if (ContactRows() == 1) {
        ResetGrid();
        return;
    }
    StringGrid1->removeRow(row);
    StringGrid1->selectRow(0);
}

void TForm15::EditContact(bool modify) {
    const int row = SelectedContactRow();
    // When adding, the row passed is -1, so the editor gets no existing row.
    TForm17 editor(*this, modify, modify ? row : -1, this);
    editor.ShowMessage = ShowMessage;
    editor.exec();
}

} // namespace utilities
