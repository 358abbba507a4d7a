// SPDX-License-Identifier: GPL-3.0-or-later
// The installed skin's information: its name and its author's name, e-mail address and web page.
#include "SkinInfoWindow.h"

#include "appearance/skin/SkinFolder.h"
#include "widgets/CaptionStrip.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace appearance {

namespace {

// Fixed client size of the dialog, passed to setFixedSize so the window cannot be resized.
constexpr int kWidth = 328;
constexpr int kHeight = 149;

// Works for both QLabel and TShellLink because each is built from a parent and takes setText; the
// object name lets the labels be found by name.
template <typename Label>
Label* makeLabel(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    return label;
}

// The author keys of the skin in force; a skin that is not in force (its name names no loadable skin)
// has no author to show, so every key takes its default.
skin::CoordIni authorKeys(const core::MainState& state) {
    // The skin is opened by its typed name over the layers under the application folder; a
    // non-empty Problem means no loadable skin has that name.
    const skin::OpenedSkin opened = skin::OpenSkin(skin::SkinLayers(state.AppDir), state.SkinText.Text);
    // An ini built from empty text has no sections, so each ReadString below falls back to its
    // "Not specified" default.
    return opened.Problem.isEmpty() ? opened.Folder.Coord() : skin::CoordIni::FromText({});
}

} // namespace

TForm14::TForm14(core::MainState& state, QWidget* parent)
    : QDialog(parent), MyGradCap(makeLabel<QLabel>(this, "MyGradCap", QStringLiteral("Installed skin infos"))),
      Label1(makeLabel<QLabel>(this, "Label1", QStringLiteral("Skin.............:"))),
      Label2(makeLabel<QLabel>(this, "Label2")),
      Label3(makeLabel<QLabel>(this, "Label3", QStringLiteral("Author.........:"))),
      Label4(makeLabel<QLabel>(this, "Label4")),
      Label5(makeLabel<QLabel>(this, "Label5", QStringLiteral("Web Page...:"))),
      WebLink(makeLabel<widgets::TShellLink>(this, "WebLink")),
      Label6(makeLabel<QLabel>(this, "Label6", QStringLiteral("Author eMail.:"))),
      MailLink(makeLabel<widgets::TShellLink>(this, "MailLink")), FState(state) {
    setWindowTitle(QStringLiteral("Installed skin infos"));
    setFixedSize(kWidth, kHeight);
    // The skin's name is the one value shown bold at 16 pixels; the others keep the dialog's font.
    QFont nameFont = Label2->font();
    nameFont.setBold(true);
    nameFont.setPixelSize(16);
    Label2->setFont(nameFont);
    // Plain text makes a value from a downloaded skin that holds markup show as typed instead of
    // being rendered.
    for (QLabel* value : {Label2, Label4, static_cast<QLabel*>(WebLink), static_cast<QLabel*>(MailLink)})
        value->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout;
    int row = 0;
    // Each pair fills one grid row, with the caption in column 0 and the value in column 1; row
    // advances only after the value is placed.
    for (const auto& [caption, value] :
         {std::pair<QLabel*, QLabel*>{Label1, Label2}, {Label3, Label4}, {Label5, WebLink}, {Label6, MailLink}}) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row++, 1);
    }
    // Only the value column stretches, so long addresses widen it and the captions keep their
    // width.
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MyGradCap);
    layout->addLayout(grid);
    layout->addStretch();
}

void TForm14::FormShow() {
    // The ini is read again at every showing, so the dialog follows the skin in force at that
    // moment.
    const skin::CoordIni ini = authorKeys(FState);
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    Label2->setText(FState.SkinText.Text);
    Label4->setText(ini.ReadString(skin::coord::Main, skin::coord::SkinArtist, QStringLiteral("Not specified")));
    const QString mail = ini.ReadString(skin::coord::Main, skin::coord::ArtistEmail, QStringLiteral("Not specified"));
    MailLink->setText(mail);
    // The link is always "mailto:" plus the shown text; with no address in the skin it becomes
    // "mailto:Not specified".
    MailLink->SetLink(QStringLiteral("mailto:") + mail);
    const QString web = ini.ReadString(skin::coord::Main, skin::coord::ArtistWeb, QStringLiteral("Nor specified"));
    WebLink->setText(web);
    WebLink->SetLink(web);
}

void TForm14::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm14::FormClose() {
    // FormClose puts a single space into each value and both links until the next FormShow fills
    // them again.
    for (QLabel* value : {Label2, Label4, static_cast<QLabel*>(WebLink), static_cast<QLabel*>(MailLink)})
        value->setText(QStringLiteral(" "));
    WebLink->SetLink(QStringLiteral(" "));
    MailLink->SetLink(QStringLiteral(" "));
}

// Both accept and reject end in done, so the values are blanked however the dialog is dismissed.
void TForm14::done(int result) {
    FormClose();
    QDialog::done(result);
}

} // namespace appearance
