#include "dialogs/AboutWin.h"

#include "app/Pictures.h"
#include "app/QPApp.h"
#include "core/ExternalUrl.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

QString linkText() {
    // The closing slash is dropped for display alone; a click opens the full productpageurl.
    QString text = QPGlobals::productpageurl;
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

}  // namespace

AboutWin::AboutWin()
    : DialogWindow({.className = QStringLiteral("AboutWin"),
                    .title = QStringLiteral("About Quillpath"),
                    .size = {370, 200},
                    .escapeCloses = true}) {
    LogoHeader = new QLabel(content());
    LogoHeader->setObjectName(QStringLiteral("LogoHeader"));
    LogoHeader->setGeometry(0, 0, 370, 42);
    LogoHeader->setPixmap(Pictures::pixmap(QStringLiteral("quillpathheader")));

    AboutVersLabel = addLabel(QStringLiteral("AboutVersLabel"), QString(), {15, 54, 340, 20});
    AboutVersLabel->setFont(controlFont(11));
    AboutVersLabel->setAlignment(Qt::AlignCenter);
    AboutVersLabel->setStyleSheet(QStringLiteral("color: black;"));

    CopyrightLabel = addLabel(QStringLiteral("CopyrightLabel"),
                              QStringLiteral("Copyright \u00A9 2026 Larkspan. All rights reserved.\n"
                                             "Quillpath and the Quillpath logo are trademarks of "
                                             "Larkspan. Other names may be trademarks of their "
                                             "owners."),
                              {15, 80, 340, 54});
    CopyrightLabel->setFont(controlFont(10));
    CopyrightLabel->setWordWrap(true);
    CopyrightLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CopyrightLabel->setStyleSheet(QStringLiteral("color: black;"));

    LKWebLabel = addLabel(QStringLiteral("LKWebLabel"), linkText(), {15, 146, 340, 22});
    LKWebLabel->setFont(controlFont(13, true));
    LKWebLabel->setAlignment(Qt::AlignCenter);
    LKWebLabel->setStyleSheet(QStringLiteral("color: rgb(0, 34, 102);"));
    LKWebLabel->setTextFormat(Qt::PlainText);
    // QLabel has no signals for entering, leaving or pressing, so the window watches the label's
    // events itself.
    LKWebLabel->installEventFilter(this);

    AboutVersLabel->setText(QStringLiteral("Version ") + QPGlobals::GetAppVersion() +
                            QStringLiteral(" by Larkspan"));
}

void AboutWin::underline(bool on) {
    // The label hands out its font read-only, so a copy is changed and set again.
    QFont font = LKWebLabel->font();
    font.setUnderline(on);
    LKWebLabel->setFont(font);
}

void AboutWin::LKWebLabel_MouseEnter() {
    underline(true);
}

void AboutWin::LKWebLabel_MouseExit() {
    underline(false);
}

void AboutWin::LKWebLabel_MouseDown() {
    underline(true);
    ExternalUrl::open(QPGlobals::productpageurl);
}

bool AboutWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LKWebLabel) {
        switch (event->type()) {
        case QEvent::Enter: LKWebLabel_MouseEnter(); break;
        case QEvent::Leave: LKWebLabel_MouseExit(); break;
        // True ends the handling here, so the press does not travel on from the label to the
        // window.
        case QEvent::MouseButtonPress: LKWebLabel_MouseDown(); return true;
        default: break;
        }
    }
    return DialogWindow::eventFilter(watched, event);
}

void AboutWin::mousePressEvent(QMouseEvent* event) {
    // A press on the background, not on one of the labels, closes the window.
    QWidget* at = childAt(event->position().toPoint());
    // childAt gives null where no child lies, and the content widget where none of its labels
    // does; both count as background. The logo is a label too, so pressing it does not close.
    if (!at || at == content()) {
        // The mark has to be set first, because close() sends the close event before it returns.
        QPApp::markUserClose(this);
        close();
        return;
    }
    DialogWindow::mousePressEvent(event);
}
