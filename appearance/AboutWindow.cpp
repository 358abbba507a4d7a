// SPDX-License-Identifier: GPL-3.0-or-later
// The About window: product name and version, and a scrolling LED line of news fetched from the project's host.
#include "AboutWindow.h"

#include "core/Accounts.h"
#include "core/Licence.h"
#include "core/MainState.h"
#include "widgets/CaptionStrip.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace appearance {

TForm10* Form10 = nullptr;

namespace {

const QString kWaiting = QStringLiteral("Please wait while downloading NEWS from Olbrant server...");
const QString kOffline = QStringLiteral("You must be connected to Internet to retreive NEWS from Olbrant server...");
const QString kFailed =
    QStringLiteral("An error as occured when retreiving news from Olbrant server...Please retry later...");
// The line of a build that names no news address: nothing is fetched, so nothing can fail.
const QString kBuiltIn = QStringLiteral("Mervo v") + QStringLiteral(MERVO_VERSION) +
                         QStringLiteral(" - your POP3 mailboxes, watched from the desktop");

bool HasNewsAddress(const core::MainState& state) {
    return !state.Ini().Text(core::keys::NewsURL, core::Reader::MainWindow).trimmed().isEmpty();
}

// The news is someone else's text: escape sequences, bell and direction marks are dropped, and line breaks
// and runs of blanks become one blank, so that the line shows nothing but its printable characters.
QString PlainNews(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace())
            plain += u' ';
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            plain += c;
    }
    return plain.simplified();
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TForm10::TForm10(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      MyGradCap(new QLabel(QStringLiteral("About Mervo"), this)), Panel1(new QFrame(this)),
      VrShadowButton2(new widgets::TVrShadowButton(QStringLiteral("Skin Infos"), this)),
      VrMatrix1(new widgets::TVrMatrix(33, this)), GrabNews(new QCheckBox(QStringLiteral("Grabnews"), this)),
      HTTPGet1(new THTTPGet(this)), Timer1(new QTimer(this)), FState(mainState) {
    Form10 = this;
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("About Mervo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(377, 155);
    MyGradCap->setObjectName(QStringLiteral("MyGradCap"));
    MyGradCap->setGeometry(0, 0, 377, 20);
    GrabNews->setObjectName(QStringLiteral("GrabNews"));
    GrabNews->hide();
    VrShadowButton2->setObjectName(QStringLiteral("VrShadowButton2"));
    VrShadowButton2->setGeometry(143, 124, 91, 24);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    MakePanel();
    MakeNewsLine();
    connect(Timer1, &QTimer::timeout, this, &TForm10::CheckNews);
    connect(VrShadowButton2, &QAbstractButton::clicked, this, &TForm10::VrShadowButton2Click);
    connect(HTTPGet1, &THTTPGet::DoneString, this, &TForm10::PlayNews);
    connect(HTTPGet1, &THTTPGet::Error, this, &TForm10::NoNews);
    // What the window says until news comes depends on whether there is a way to get it at all.
    const bool hasNews = HasNewsAddress(FState);
    GrabNews->setChecked(FState.IsConnected && hasNews);
    VrMatrix1->SetText(!hasNews ? kBuiltIn : FState.IsConnected ? kWaiting : kOffline);
    widgets::CentreOnOwner(this, parent);
}

TForm10::~TForm10() {
    if (Form10 == this)
        Form10 = nullptr;
}

void TForm10::MakePanel() {
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 26, 361, 68);
    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Mervo"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = MakeLabel(
        Panel1, "Label2",
        QStringLiteral("Version v%1, licence %2").arg(QStringLiteral(MERVO_VERSION), QLatin1String(core::LicenceId)));
    Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("Your POP3 mailboxes, watched from the desktop"));
    auto* lines = new QVBoxLayout(Panel1);
    lines->setContentsMargins(4, 2, 4, 2);
    lines->setSpacing(0);
    for (QLabel* label : {Label1, Label2, Label3})
        lines->addWidget(label);
}

// One LED per pixel: 33 cells of 9 x 13 LEDs, on a black band a little wider than the cells.
void TForm10::MakeNewsLine() {
    VrMatrix1->setObjectName(QStringLiteral("VrMatrix1"));
    VrMatrix1->setGeometry(40, 100, 297, 17);
    VrMatrix1->SetScrollInterval(250);
    VrMatrix1->setAutoFillBackground(true);
    QPalette black = VrMatrix1->palette();
    black.setColor(QPalette::Window, Qt::black);
    VrMatrix1->setPalette(black);
}

void TForm10::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        letmeGo();
}

void TForm10::letmeGo() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    VrShadowButton2->SetOutlineColor(FState.HighColour());
    VrMatrix1->SetColours(FState.LowColour(), FState.HighColour());
    VrMatrix1->SetScrolling(true);
    if (GrabNews->isChecked()) {
        GrabNews->setChecked(false);
        Timer1->start();
    }
}

// The address and the credentials are read at the moment of asking, so that a changed setting needs no
// restart; none of them is shown or written anywhere.
void TForm10::CheckNews() {
    Timer1->stop();
    if (FNewsAsked)
        return;
    FNewsAsked = true;
    const core::Settings settings = FState.Ini();
    const core::Reader reader = core::Reader::MainWindow;
    HTTPGet1->URL = QUrl(settings.Text(core::keys::NewsURL, reader).trimmed());
    if (HTTPGet1->URL.isEmpty()) {
        VrMatrix1->SetText(kBuiltIn);
        return;
    }
    HTTPGet1->Username = settings.Text(core::keys::NewsUser, reader).trimmed();
    const QString stored = settings.Text(core::keys::NewsPassword, reader).trimmed();
    try {
        HTTPGet1->Password = stored.isEmpty() ? QString() : core::CryptMe(QStringLiteral("D"), stored);
    } catch (const core::EConvertError&) {
        NoNews();
        return;
    }
    if (!HTTPGet1->GetString())
        NoNews();
}

void TForm10::PlayNews(const QString& text) {
    VrMatrix1->SetText(PlainNews(text));
}

void TForm10::NoNews() {
    VrMatrix1->SetText(kFailed);
}

// The skin information window is modal: the line waits still behind it and goes on once it is closed.
void TForm10::VrShadowButton2Click() {
    VrMatrix1->SetScrolling(false);
    QPointer<TForm10> self(this);
    if (ShowSkinInfos)
        ShowSkinInfos(this);
    if (self)
        VrMatrix1->SetScrolling(true);
}

void TForm10::FormClose() {
    Timer1->stop();
    VrMatrix1->SetScrolling(false);
    HTTPGet1->Abort();
}

void TForm10::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TForm10::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace appearance
