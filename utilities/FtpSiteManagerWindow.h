// SPDX-License-Identifier: GPL-3.0-or-later
// The FTP site manager: adds, changes and deletes the sites of "ZanFTP.bkm", written when it closes.
#pragma once

#include "FtpBookmarks.h"
#include "core/MainState.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>

namespace utilities {

// Shown modally from the FTP client window and released when closed; reachable meanwhile through Form20. The
// changes live in memory until it closes; closing always keeps them.
class TForm20 : public QDialog {
    Q_OBJECT
public:
    explicit TForm20(core::MainState& mainState, QWidget* parent = nullptr);
    ~TForm20() override;

    QLabel* MyGradCap;
    QListWidget* ListBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    // Shows the password in clear while ticked; it is masked otherwise.
    QCheckBox* chkShowPassword;
    QLineEdit* Edit5;
    // The site's options beside its line: passive data connections, and the slowest transfer let run.
    QCheckBox* CheckBox1;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

    // Asked to reload the site list after a change was written (the FTP client window's RefreshDat).
    std::function<void()> RefreshDat;
    // Messages go through this so that tests can answer them; an information box by default.
    std::function<void(QWidget*, const QString&)> ShowMessage;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void FillTheList();
    void ListBox1Click();
    void ListPara(const QString& line);
    void Button1Click();
    void Button2Click();
    void Button3Click();
    // The duplicate and blank-name tests of Add and Modify; skip is the row not to compare with (-1 for none).
    bool NameAccepted(int skip);
    TFtpSite Typed() const;
    // The typed options kept for the name in Edit1 (and no longer for the one it replaces); false with a message
    // when they are not numbers in range.
    bool KeepOptions(const QString& replaced);
    void ShowOptions(const QString& name);
    void ClearEdits();

    core::MainState& FState;
    // The file's lines in step with ListBox1.
    core::TRecordFile FFile;
    QHash<QString, TSiteOptions> FOptions;
    bool FModified = false;
};

extern TForm20* Form20;

} // namespace utilities
