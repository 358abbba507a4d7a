// SPDX-License-Identifier: GPL-3.0-or-later
// The read-mails window's way into the send window: a reply to the selected message, or a new message.
#include "ReadMailsWindow.h"

#include "SendMessageWindow.h"

#include <QRegularExpression>

namespace mailwindows {

namespace {

// A header value put into an edit line: a line break there would end a header of the message sent.
QString OneLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A reply's subject: "Re: " once, however many answers the thread has had ("RE:" and "re :" count too).
QString ReplySubject(const QString& subject) {
    static const QRegularExpression already(QStringLiteral("^\\s*re\\s*:"), QRegularExpression::CaseInsensitiveOption);
    const QString line = OneLine(subject).trimmed();
    return already.match(line).hasMatch() ? line : QStringLiteral("Re: ") + line;
}

} // namespace

TForm8* TForm4::MakeSendWindow(const QString& caption) {
    auto* form = new TForm8(FMain, this);
    FForm8 = form;
    form->setWindowTitle(caption);
    form->setWindowModality(Qt::ApplicationModal);
    form->IncludeReceived = [this](const QString& account, int number) {
        GetThisMsg(account, number);
        // Nothing was started (no such checked account): the send window must not wait for an answer.
        if (!Busy() && FForm8)
            FForm8->IncludeFinished(false, {});
    };
    return form;
}

void TForm4::SetReplyData(int row, const ListedMessage& message) {
    QTableWidgetItem* from = StringGrid1->item(row, 1);
    from->setData(kReplyToRole, message.ReplyTo);
    from->setData(kInReplyToRole, message.InReplyTo);
    from->setData(kReferencesRole, message.References);
}

void TForm4::Button3Click() {
    const int row = StringGrid1->currentRow();
    if (row < 0 || Cell(row, 0).trimmed().isEmpty() || FForm8 || Busy())
        return;
    TForm8* form = MakeSendWindow(QStringLiteral("Reply to a message"));
    form->AcctUse->setText(Cell(row, 0));
    form->AcctMsg->setText(Cell(row, kNumberColumn));
    const QTableWidgetItem* from = StringGrid1->item(row, 1);
    const QString replyTo = from ? from->data(kReplyToRole).toString() : QString();
    form->Edit4->setText(OneLine(replyTo.isEmpty() ? Cell(row, 1) : replyTo));
    if (from) {
        form->InReplyTo = from->data(kInReplyToRole).toByteArray();
        form->References = from->data(kReferencesRole).toByteArray();
    }
    form->Edit5->setText(ReplySubject(Cell(row, 4)));
    form->Memo1->clear();
    if (OnSendWindowMade)
        OnSendWindowMade(*form);
    form->show();
}

void TForm4::Button5Click() {
    if (FForm8 || Busy())
        return;
    TForm8* form = MakeSendWindow(QStringLiteral("Send a new message"));
    form->AcctUse->clear();
    form->AcctMsg->clear();
    form->Edit4->clear();
    form->Edit5->clear();
    form->Memo1->clear();
    form->Button5->hide();
    form->Button5->setEnabled(false);
    form->Label10->show();
    form->ComboBox3->show();
    form->VrMatrix1->setText(QStringLiteral("Click <Send message> to continue..."));
    if (OnSendWindowMade)
        OnSendWindowMade(*form);
    form->show();
}

} // namespace mailwindows
