// SPDX-License-Identifier: GPL-3.0-or-later
// The skin chooser: lists the installed skins, previews the selected one and puts it on the main window.
#include "SkinChooserWindow.h"
#include "widgets/WindowKeys.h"

#include "appearance/skin/SkinFolder.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <filesystem>

namespace appearance {

TForm22* Form22 = nullptr;

namespace {

const QString kCaption = QStringLiteral("Browse and Choose skins");

// Skin names sort as a user reads them: "aqua" before "Blue". Names equal but for case keep a fixed order.
class SkinNameItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override {
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text() < other.text();
    }
};

// "*.*" and "*" take every name, as the listing masks of the desktops skins come from mean them.
QRegularExpression maskPattern(const QString& mask) {
    if (mask == u"*.*" || mask == u"*")
        return QRegularExpression(QStringLiteral(".*"), QRegularExpression::DotMatchesEverythingOption);
    return QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive);
}

// Never blocks: the chooser goes on running under the box.
void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, kCaption, text, QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

TForm22::TForm22(core::MainState& state, QTimer* timer1, std::function<void()> placeSkin, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      MyGradCap(new QLabel(kCaption, this)), ListBox1(new QListWidget(this)), Panel1(new QFrame(this)),
      MySpot(new widgets::TOrganicShapeImage(Panel1)),
      VrShadowButton1(new widgets::TVrShadowButton(QStringLiteral("Change skin"), this)),
      VrShadowButton2(new widgets::TVrShadowButton(QStringLiteral("Cancel"), this)), FState(state), FTimer1(timer1),
      FPlaceSkin(std::move(placeSkin)) {
    Form22 = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setFixedSize(418, 299);
    ShowMessage = [](QWidget* owner, const QString& text) {
        showBox(owner, QMessageBox::Information, text);
    };
    ShowWarning = [](QWidget* owner, const QString& text) {
        showBox(owner, QMessageBox::Warning, text);
    };
    Layers = [this] {
        return skin::SkinLayers(FState.AppDir);
    };

    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    MySpot->setObjectName(QStringLiteral("MySpot"));
    VrShadowButton1->setObjectName(QStringLiteral("VrShadowButton1"));
    VrShadowButton2->setObjectName(QStringLiteral("VrShadowButton2"));

    Panel1->setGeometry(6, 9, 218, 282);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    MySpot->setGeometry(1, 1, 216, 280);
    MySpot->SetStretch(true);
    MySpot->SetProportionalStretch(true);
    MySpot->SetCenter(true);
    MySpot->SetTransparent(true);

    // The column beside the preview is too narrow for the caption on one line.
    MyGradCap->setWordWrap(true);
    MyGradCap->setGeometry(232, 9, 180, 42);
    ListBox1->setGeometry(232, 57, 180, 170);
    ListBox1->setSortingEnabled(true);
    VrShadowButton1->setGeometry(232, 235, 180, 24);
    VrShadowButton2->setGeometry(232, 265, 180, 24);

    // The current line, however it moved (click or keys), is the one previewed and applied.
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm22::ListBox1Click);
    connect(VrShadowButton1, &QAbstractButton::clicked, this, &TForm22::VrShadowButton1Click);
    connect(VrShadowButton2, &QAbstractButton::clicked, this, &TForm22::VrShadowButton2Click);
    widgets::InstallWindowKeys(this, {[this] { VrShadowButton2Click(); },
                                      [this] {
                                          VrShadowButton1Click();
                                      }});
}

TForm22::~TForm22() {
    if (Form22 == this)
        Form22 = nullptr;
}

QStringList TForm22::SkinLayers() const {
    return Layers();
}

void TForm22::ListDir(const QString& path, QListWidget* list, const QString& mask) {
    namespace fs = std::filesystem;
    const fs::path folder = toPath(path);
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    // A folder on a slow or just remounted disk may fail once and open on the second try.
    if (error)
        entry = fs::directory_iterator(folder, error);
    // A folder that is not there holds no skins and is no fault: with none installed at all, the main
    // window wears its built-in skin. One that is there but won't open is worth a warning.
    if (error == std::errc::no_such_file_or_directory)
        return;
    if (error) {
        ShowWarning(this, QStringLiteral("Error occurred by trying to change directory"));
        return;
    }
    const QRegularExpression pattern = maskPattern(mask);
    while (entry != fs::directory_iterator()) {
        std::error_code statusError;
        const bool link = entry->is_symlink(statusError);
        if (entry->is_directory(statusError)) {
            const QString name = QFile::decodeName(entry->path().filename().c_str());
            if (pattern.match(name).hasMatch()) {
                if (list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
                    list->addItem(new SkinNameItem(name));
                // A linked skin loads like any other, but what a link points at is not walked: a link
                // loop would never end.
                if (!link)
                    ListDir(QFile::decodeName(entry->path().c_str()), list, mask);
            }
        }
        entry.increment(error);
        if (error)
            break;
    }
}

void TForm22::FormShow() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    VrShadowButton1->SetOutlineColor(FState.HighColour());
    VrShadowButton2->SetOutlineColor(FState.HighColour());
    {
        // Filling moves no selection: the preview is shown once, for the line chosen below.
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
        FToldPreviews.clear();
        // The user's skins first: a name they share with an installed skin is listed once, for theirs.
        for (const QString& layer : SkinLayers())
            ListDir(layer, ListBox1, QStringLiteral("*.*"));
        int selected = ListBox1->count() > 0 ? 0 : -1;
        for (int row = 0; row < ListBox1->count(); ++row) {
            if (ListBox1->item(row)->text() == FState.SkinText.Text)
                selected = row;
        }
        ListBox1->setCurrentRow(selected);
    }
    ListBox1Click();
}

void TForm22::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm22::ListBox1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (item == nullptr) {
        MySpot->SetPicture({});
        return;
    }
    Preview(item->text());
}

// A folder without a readable picture is told of once: walking the list with the arrow keys passes it
// again and again.
void TForm22::Preview(const QString& name) {
    const QStringList layers = SkinLayers();
    skin::SkinFolder folder = skin::ListedSkin(layers, name);
    if (folder.Path().isEmpty())
        folder = skin::SkinFolder::FromDirectory(QDir(layers.first()).filePath(name));
    const QImage picture = folder.Picture(skin::kWindowPicture);
    MySpot->SetPicture(picture);
    if (!picture.isNull() || FToldPreviews.contains(folder.Path()))
        return;
    FToldPreviews.insert(folder.Path());
    const QString found = folder.FilePath(skin::kWindowPicture);
    const QString file = found.isEmpty() ? QDir(folder.Path()).filePath(skin::kWindowPicture) : found;
    ShowMessage(this, QStringLiteral("The preview picture \"%1\" could not be read.").arg(file));
}

bool TForm22::Apply(const QString& name) {
    // Tried before anything is written, so that Mervo.ini always names a skin that loads: the folder opened
    // must be the one listed, not another spelling of it nor the default put in its place.
    const skin::OpenedSkin opened = skin::OpenSkin(SkinLayers(), name);
    if (!opened.Problem.isEmpty() || opened.Folder.Path() != skin::ListedSkin(SkinLayers(), name).Path()) {
        ShowMessage(this, QStringLiteral("\"%1\" is not a skin that can be loaded (no readable \"%2\"). The skin "
                                         "\"%3\" stays in use.")
                              .arg(name, skin::kWindowPicture, FState.SkinText.Text));
        return false;
    }
    core::Settings ini = FState.Ini();
    if (!ini.SetText(core::keys::Skin, name)) {
        ShowMessage(this, QStringLiteral("The settings file %1 could not be written; the skin \"%2\" stays in use.")
                              .arg(ini.Ini().FileName(), FState.SkinText.Text));
        return false;
    }
    FState.SkinText.Text = name;
    FResumeTimer = FResumeTimer || (FTimer1 && FTimer1->isActive());
    if (FPlaceSkin)
        FPlaceSkin();
    return true;
}

void TForm22::VrShadowButton1Click() {
    const QListWidgetItem* item = ListBox1->currentItem();
    if (item != nullptr && item->text() != FState.SkinText.Text && !Apply(item->text()))
        return;
    close();
}

void TForm22::VrShadowButton2Click() {
    close();
}

// Only what the placing stopped is started: a setup window open meanwhile holds the timer for its own
// work, and the chooser must not start a check under it.
void TForm22::FormClose() {
    if (FTimer1 && FResumeTimer)
        FTimer1->start();
}

void TForm22::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

} // namespace appearance
