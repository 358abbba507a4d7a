// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ user search dialog: by number or by nick, names and e-mail.
#include "IcqSearchDialog.h"

#include "IcqContacts.h"

#include <QFormLayout>
#include <QMessageBox>
#include <QVBoxLayout>

namespace utilities {

// FConnection is a reference, so the connection must outlive the dialog.
TForm16::TForm16(im::TICQConnection& connection, QWidget* parent) : QDialog(parent), FConnection(connection) {
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("User Search"));
    // Replaceable, for instance by tests, so that the invalid-number message needs no real message
    // box.
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::information(owner, QStringLiteral("User Search"), text);
    };
    RadioGroup1 = new QGroupBox(QStringLiteral("Search Method "), this);
    ByUin = new QRadioButton(QStringLiteral("by UIN"), RadioGroup1);
    ByDetails = new QRadioButton(QStringLiteral("by NICK,Last name,First name,e-mail"), RadioGroup1);
    Methods = new QButtonGroup(this);
    // The ids are what Method() returns; with ByUin checked Method() starts at 0, which is why
    // GroupBox2 is disabled below.
    Methods->addButton(ByUin, 0);
    Methods->addButton(ByDetails, 1);
    ByUin->setChecked(true);
    auto* methods = new QVBoxLayout(RadioGroup1);
    methods->addWidget(ByUin);
    methods->addWidget(ByDetails);

    GroupBox1 = new QGroupBox(QStringLiteral("search by UIN "), this);
    Edit_UIN = new QLineEdit(QStringLiteral("1000"), GroupBox1);
    (new QVBoxLayout(GroupBox1))->addWidget(Edit_UIN);

    GroupBox2 = new QGroupBox(QStringLiteral("Search by details "), this);
    Edit_Mail = new QLineEdit(QStringLiteral("e-mail"), GroupBox2);
    Edit_Nick = new QLineEdit(QStringLiteral("nick"), GroupBox2);
    Edit_First = new QLineEdit(QStringLiteral("first"), GroupBox2);
    Edit_Last = new QLineEdit(QStringLiteral("last"), GroupBox2);
    auto* details = new QVBoxLayout(GroupBox2);
    for (QLineEdit* edit : {Edit_Mail, Edit_Nick, Edit_First, Edit_Last})
        details->addWidget(edit);
    GroupBox2->setEnabled(false);

    Button1 = new QPushButton(QStringLiteral("Start Search"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(Button1);

    // idClicked comes only from user clicks, so the constructor sets the group boxes' starting
    // state itself.
    connect(Methods, &QButtonGroup::idClicked, this, &TForm16::RadioGroup1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm16::Button1Click);
}

void TForm16::RadioGroup1Click() {
    GroupBox1->setEnabled(Method() == 0);
    GroupBox2->setEnabled(Method() == 1);
}

void TForm16::Button1Click() {
    // Without a log-in the click does nothing and the dialog stays open.
    if (!FConnection.LoggedIn())
        return;
    if (Method() == 0) {
        quint32 uin = 0;
        // Whether surrounding blanks are accepted is up to IsContactNumber; the message shows the
        // text trimmed.
        if (!IsContactNumber(Edit_UIN->text(), &uin))
            return ShowMessage(this,
                               QStringLiteral("'%1' is not a valid integer value").arg(Edit_UIN->text().trimmed()));
        FConnection.SendFindUserByUINRequest(uin);
    } else {
        // The fields go as typed, including the starting words "nick", "first" and so on when left
        // untouched.
        FConnection.SendFindUserRequest(Edit_Nick->text(), Edit_First->text(), Edit_Last->text(), Edit_Mail->text());
    }
    // Reached only once a request has gone out; an invalid number leaves the dialog open.
    accept();
}

} // namespace utilities
