// SPDX-License-Identifier: GPL-3.0-or-later
// The whois window: asks a whois server about a domain and shows the answer as plain text.
#include "WhoisWindow.h"
#include "widgets/WindowKeys.h"

#include "netutils/HostPort.h"
#include "netutils/Whois.h"
#include "widgets/CaptionStrip.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>
#include <algorithm>

namespace utilities {

TForm24* Form24 = nullptr;

TQueryAnimation::TQueryAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
    FTimer.setInterval(80);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FStep = (FStep + 1) % 12;
        update();
    });
    hide();
}

void TQueryAnimation::SetActive(bool on) {
    setVisible(on);
    if (on)
        FTimer.start();
    else
        FTimer.stop();
}

void TQueryAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // Twelve spokes, the newest darkest: a wheel that turns while the server is asked.
    for (int i = 0; i < 12; ++i) {
        QColor spoke = palette().color(QPalette::WindowText);
        spoke.setAlpha(40 + 215 * ((i + 12 - FStep) % 12) / 11);
        painter.setPen(QPen(spoke, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -10), QPointF(0, -20));
        painter.rotate(30);
    }
}

TForm24::TForm24(core::MainState& mainState, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FState(mainState),
      FWatcher(new QFutureWatcher<QString>(this)) {
    Form24 = this;
    widgets::InstallWindowKeys(this);
    setObjectName(QStringLiteral("Form24"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Whois query"));
    ShowMessage = [](QWidget* owner, const QString& text) {
        QMessageBox::warning(owner, QStringLiteral("Whois query"), text);
    };

    MyGradCap = new QLabel(QStringLiteral("Whois query"), this);
    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(QStringLiteral("Whois server"), this);
    Label1->setFont(bold);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->addItems(netutils::PresetWhoisServers());
    ComboBox1->setFixedWidth(230);
    Label2 = new QLabel(QStringLiteral("Domain name"), this);
    Label2->setFont(bold);
    Edit1 = new QLineEdit(this);
    Edit1->setFixedWidth(230);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setFixedSize(50, 50);
    Animate1 = new TQueryAnimation(panel);
    Animate1->move(1, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(305, 147);
    VrShadowButton1 = new widgets::TVrShadowButton(QStringLiteral("Query Whois"), this);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(MyGradCap, 0, 0, 1, 3);
    layout->addWidget(Label1, 1, 1);
    layout->addWidget(ComboBox1, 2, 1);
    layout->addWidget(Label2, 3, 1);
    layout->addWidget(Edit1, 4, 1);
    layout->addWidget(panel, 1, 2, 4, 1, Qt::AlignCenter);
    layout->addWidget(Memo1, 5, 1, 1, 2);
    layout->addWidget(VrShadowButton1, 6, 1, 1, 2, Qt::AlignCenter);
    layout->setColumnMinimumWidth(0, 4);
    layout->setColumnMinimumWidth(3, 4);

    connect(VrShadowButton1, &QAbstractButton::clicked, this, &TForm24::Button1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm24::Button1Click);
    connect(FWatcher, &QFutureWatcher<QString>::finished, this, [this] {
        FRunning.reset();
        ShowAnswer(FWatcher->result());
    });
    setFixedSize(QSize(322, 283).expandedTo(sizeHint()));
}

TForm24::~TForm24() {
    // The worker keeps its own share of the client: it ends soon after the cancel, with nobody to tell.
    if (FRunning)
        FRunning->Cancel();
    if (Form24 == this)
        Form24 = nullptr;
}

void TForm24::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm24::FormShow() {
    widgets::PaintCaptionStrip(MyGradCap, FState.Win98Grad, FState.LowColour(), FState.HighColour());
    VrShadowButton1->SetOutlineColor(FState.HighColour());
}

void TForm24::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, palette().color(QPalette::Button));
    fill.setColorAt(1, palette().color(QPalette::Mid));
    painter.fillRect(rect(), fill);
}

namespace {

// Whois servers know a domain with letters beyond ASCII only by its ASCII form ("xn--..."); other text goes as
// typed.
QString AsciiRequest(const QString& text) {
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text;
    const QByteArray ace = QUrl::toAce(text.trimmed());
    return ace.isEmpty() ? text : QString::fromLatin1(ace);
}

} // namespace

void TForm24::Button1Click() {
    if (FRunning)
        return;
    if (ComboBox1->currentText().trimmed().isEmpty())
        return ShowMessage(this, QStringLiteral("Please specify server name."));
    if (Edit1->text().trimmed().isEmpty())
        return ShowMessage(this, QStringLiteral("Please specify Domain name."));
    auto whois = std::make_shared<netutils::TWhois>();
    QString host;
    // A server may be named with its port ("whois.example:4343").
    if (!netutils::SplitHostPort(ComboBox1->currentText(), host, whois->Port))
        return ShowMessage(this, QStringLiteral("The whois server \"%1\" is not a host name with an optional port "
                                                "from 1 to 65535.")
                                     .arg(ComboBox1->currentText().trimmed()));
    whois->SetHostName(host);
    whois->Request = AsciiRequest(Edit1->text());
    FRunning = whois;
    // The old answer must not pass for the new one while the server is asked.
    Memo1->clear();
    VrShadowButton1->setEnabled(false);
    Animate1->SetActive(true);
    // A thread of its own: a slow whois server must not hold back the mail windows' work on the shared pool.
    static QThreadPool whoisThread;
    whoisThread.setMaxThreadCount(1);
    FWatcher->setFuture(QtConcurrent::run(&whoisThread, [whois] { return whois->Query(); }));
}

void TForm24::ShowAnswer(const QString& answer) {
    Animate1->SetActive(false);
    VrShadowButton1->setEnabled(true);
    // Lines end with CR, LF or CR LF, and a server may mix them.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    Memo1->setPlainText(answer.split(lineEnd).join(u'\n'));
    emit QueryDone();
}

void TForm24::closeEvent(QCloseEvent* event) {
    if (FRunning)
        FRunning->Cancel();
    QWidget::closeEvent(event);
}

} // namespace utilities
