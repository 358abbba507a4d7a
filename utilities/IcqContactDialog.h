// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ contact editor: adds a contact to the window's list or changes one.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace utilities {

class TForm15;

class TForm17 : public QDialog {
    Q_OBJECT
public:
    // modify: change the contact of the grid row given (its number and name are taken into the edits).
    TForm17(TForm15& owner, bool modify, int row, QWidget* parent = nullptr);

    QCheckBox* ModifyMe;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;

    std::function<void(QWidget*, const QString&)> ShowMessage;

private:
    void Button1Click();
    // The message for a number or name that cannot be kept; empty when both can.
    QString Refusal(const QString& number, const QString& name) const;
    QString NameRefusal(const QString& name) const;

    TForm15& FOwner;
    int FRow;
    QString FOldUin;
    QString FOldName;
};

} // namespace utilities
