// SPDX-License-Identifier: GPL-3.0-or-later
// The ICQ user search dialog: by number or by nick, names and e-mail.
#pragma once

#include "im/IcqConnection.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace utilities {

class TForm16 : public QDialog {
    Q_OBJECT
public:
    TForm16(im::TICQConnection& connection, QWidget* parent = nullptr);

    QGroupBox* RadioGroup1;
    QRadioButton* ByUin;
    QRadioButton* ByDetails;
    QButtonGroup* Methods;
    QGroupBox* GroupBox1;
    QLineEdit* Edit_UIN;
    QGroupBox* GroupBox2;
    QLineEdit* Edit_Mail;
    QLineEdit* Edit_Nick;
    QLineEdit* Edit_First;
    QLineEdit* Edit_Last;
    QPushButton* Button1;

    std::function<void(QWidget*, const QString&)> ShowMessage;

    // 0: by number, 1: by details.
    int Method() const { return Methods->checkedId(); }

private:
    void RadioGroup1Click();
    void Button1Click();

    im::TICQConnection& FConnection;
};

} // namespace utilities
