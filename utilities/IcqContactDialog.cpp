// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ contact editor: adds a contact to the window's list or changes one.
#include "IcqContactDialog.h"

#include "IcqContacts.h"
#include "IcqWindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>

namespace utilities {

namespace {
const QString kNotNumeric = QStringLiteral("The UIN\rmust be only numeric");
const QString kSameNumber = QStringLiteral("There is a UIN\rin the list that have the same number");
const QString kNotFound = QStringLiteral("Error...\rCan not find the UIN in the Contact List");
const QString kBadName = QStringLiteral("The name\rmust not hold \"|\" or line breaks");
const QString kNotEightBit = QStringLiteral("The name\rhas a character the 8-bit contact file cannot hold");
} // namespace

TForm17::TForm17(TForm15& owner, bool modify, int row, QWidget* parent)
    : QDialog(parent), FOwner(owner), FRow(qMax(row, 0)) {
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(modify ? QStringLiteral("Modify a contact") : QStringLiteral("Add a contact"));
    ShowMessage = [](QWidget* dialog, const QString& text) {
        QMessageBox::information(dialog, dialog->windowTitle(), text);
    };
    // The hidden box holds the mode that Button1Click branches on.
    ModifyMe = new QCheckBox(this);
    ModifyMe->setChecked(modify);
    ModifyMe->hide();
    auto* group = new QGroupBox(QStringLiteral("User Informations "), this);
    Edit1 = new QLineEdit(group);
    Edit2 = new QLineEdit(group);
    auto* fields = new QFormLayout(group);
    fields->addRow(QStringLiteral("UIN....:"), Edit1);
    fields->addRow(QStringLiteral("Name..:"), Edit2);
    Button1 = new QPushButton(modify ? QStringLiteral("Modify") : QStringLiteral("Add"), this);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    if (modify) {
        // A missing cell gives an empty number or name.
        const QTableWidgetItem* number = FOwner.StringGrid1->item(FRow, 0);
        const QTableWidgetItem* name = FOwner.StringGrid1->item(FRow, 1);
        FOldUin = number ? number->text() : QString();
        FOldName = name ? name->text() : QString();
        Edit1->setText(FOldUin);
        Edit2->setText(FOldName);
    }
    connect(Button1, &QPushButton::clicked, this, &TForm17::Button1Click);
    // Cancel closes the dialog without touching the owner.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

QString TForm17::NameRefusal(const QString& name) const {
    if (!IsContactNameStorable(name))
        return kBadName;
    // The general check for "|" and line breaks runs first, so a name that fails both checks gets
    // kBadName.
    if (!IsContactNameStorable(name, FOwner.ContactEncoding()))
        return kNotEightBit;
    return {};
}

QString TForm17::Refusal(const QString& number, const QString& name) const {
    if (!IsContactNumber(number))
        return kNotNumeric;
    return NameRefusal(name);
}

void TForm17::Button1Click() {
    const QString number = Edit1->text();
    const QString name = Edit2->text();
    if (!ModifyMe->isChecked()) {
        QString refusal = Refusal(number, name);
        // The duplicate test runs only on a number and name that passed the other checks.
        if (refusal.isEmpty() && FOwner.HasContactNumber(number))
            refusal = kSameNumber;
        if (!refusal.isEmpty())
            return ShowMessage(this, refusal);
        FOwner.AddContact(number, name);
        return accept();
    }
    // When the numbers are equal after trimming, only the name is checked, with no duplicate test
    // since the number is the contact's own, and the old number text is kept: " 123" typed again
    // as "123" takes this path.
    if (number.trimmed() == FOldUin.trimmed()) {
        if (const QString refusal = NameRefusal(name); !refusal.isEmpty())
            return ShowMessage(this, refusal);
        FOwner.SetContactRow(FRow, FOldUin, name, false);
        return accept();
    }
    QString refusal = Refusal(number, name);
    if (refusal.isEmpty() && FOwner.HasContactNumber(number))
        refusal = kSameNumber;
    QStringList& list = FOwner.ICQConnection1->Contact_List;
    qsizetype at = -1;
    // Finds the first entry of the connection's contact list that equals the old number after
    // trimming.
    for (qsizetype i = 0; i < list.size() && at < 0; ++i)
        if (list[i].trimmed() == FOldUin.trimmed())
            at = i;
    // A missing entry is reported only when the number and name have passed.
    if (refusal.isEmpty() && at < 0)
        refusal = kNotFound;
    if (!refusal.isEmpty())
        return ShowMessage(this, refusal);
    // The entry is replaced in place, so the contact keeps its position in Contact_List.
    list[at] = number;
    FOwner.SetContactRow(FRow, number, name, true);
    accept();
}

} // namespace utilities
