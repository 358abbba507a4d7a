// SPDX-License-Identifier: GPL-3.0-or-later
// The mail viewer: a fetched message's header fields, its text or HTML page, and its attachments.
#pragma once

#include "HtmlView.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class TQelMsg;
class TAttachedFile;
namespace core {
class MainState;
}

namespace mailwindows {

class TForm5 : public QWidget {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // The message whose attachments the icons name; owned by the read-mails window.
    const TQelMsg* Message = nullptr;
    // The folder ("/" at the end) whose "Reader/" holds the page and the attachments opened.
    QString AppDir;

    // How a file is handed to the desktop, a save name asked for and an error shown; tests replace them.
    std::function<bool(const QUrl&)> OpenUrl;
    std::function<QString(QWidget*, const QString& proposed)> AskSaveName;
    std::function<void(QWidget*, const QString&)> ShowError;

    QLabel *Label1, *Label2, *Label3, *Label4;
    QLabel *Label5, *Label6, *Label7, *Label8;
    QPlainTextEdit* Memo1;
    QFrame* Panel1;
    THtmlView* ctHtml1;
    QLabel* AttachmentsGroup;
    QListWidget* GXOutlookbar1;
    QMenu* PopupMenu1;
    QAction *Openfile1, *Savefileas1, *Exit1;
    QLabel* MyGradCap;

    // What the read-mails window does to the viewer before showing it.
    void ClearBar();
    void AddGroup(const QString& caption);
    void AddIcon(const QString& caption);
    void SetFields(const QString& to, const QString& from, const QString& date, const QString& subject,
                   const QString& text);
    void SetPageMode();
    bool PageMode() const { return FPageMode; }
    // The caption strip in the colours of the main window's scheme.
    void PaintCaption(const core::MainState& state);

public slots:
    void Openfile1Click();
    void Savefileas1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPopup();
    void TakeTheHtm();
    void CloseMyRead();
    void SetTextMode();
    const TAttachedFile* SelectedAttachment() const;

    bool FPageMode = false;
};

} // namespace mailwindows
