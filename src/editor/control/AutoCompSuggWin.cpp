/*
 * Offers completions in a popup list and reports what the user does with them as messages. show()
 * asks the receiver for options and fills the list; a typed character is sent on and the options
 * are asked for again, so the list follows the text. submit() and cancel() end the exchange:
 * optionSubmitted lets only the first of them send its message, and Timer1 then closes the window
 * once the current event is over. Replies are read from the message as soon as sendMessage
 * returns, so the receiver must answer within that call.
 */
#include "AutoCompSuggWin.h"

#include "AutocompleteOptions.h"

#include "editor/model/Message.h"
#include "editor/model/MessageCenter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {

// The character a key press stands for in the list's key table; empty for
// keys the list keeps (arrows and the other moves within the list,
// modifiers alone, function keys, shortcuts).
QString keyText(const QKeyEvent& event) {
    // Chords with these modifiers are not text; without this test their letters could reach the
    // field as typed characters.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QString();
    switch (event.key()) {
    // These codes are the ones optionList_KeyDown switches on, so the two tables must change
    // together.
    case Qt::Key_Escape: return QString(QChar(27));
    case Qt::Key_Backspace: return QString(QChar(8));
    case Qt::Key_Delete: return QString(QChar(127));
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QString(QChar(9));
    case Qt::Key_Return: return QString(QChar(13));
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Space: return QStringLiteral(" ");
    default: break;
    }
    const QString text = event.text();
    // Other control characters are turned away here, so what passes is printable text to be sent
    // as KeyTyped.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return QString();
    return text;
}

}  // namespace

AutoCompSuggWin::AutoCompSuggWin(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("AutoCompSuggWin"));
    resize(Width, 300);

    optionList = new QListWidget(this);
    optionList->setObjectName(QStringLiteral("optionList"));
    optionList->setFrameShape(QFrame::NoFrame);
    optionList->setSelectionMode(QAbstractItemView::SingleSelection);
    optionList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    optionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionList->setUniformItemSizes(true);
    optionList->setDragEnabled(false);
    QFont small = optionList->font();
    small.setPixelSize(11);
    optionList->setFont(small);
    // The list holds the focus, so its key presses and focus losses are caught by a filter before
    // the list handles them.
    optionList->installEventFilter(this);
    // pressed comes with the mouse button going down, so a choice is made without waiting for the
    // release.
    connect(optionList, &QListWidget::pressed, this, [this](const QModelIndex& index) {
        optionList_CellClick(index.row());
    });

    Timer1.setSingleShot(true);
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, &AutoCompSuggWin::Timer1_Action);
}

// The 4 is the border, 2 pixels above and below. On a screen 800 high, 10 rows need 144 and get
// it; 40 rows would need 564 and are held to half the screen, 400, with the rest reached by
// scrolling.
int AutoCompSuggWin::heightForRows(int rows, int screenHeight) {
    return int(std::min(double(rows * RowHeight + 4), screenHeight / 2.0));
}

// Moves the window up just far enough to end at the screen's lower edge: top 700 with height 144
// on a screen from 0 to 800 would end at 844, so the top becomes 656.
int AutoCompSuggWin::topOnScreen(int top, int height, const QRect& screen) {
    const int bottom = screen.y() + screen.height();
    return top + height > bottom ? bottom - height : top;
}

QRect AutoCompSuggWin::screenArea() const {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QStringList AutoCompSuggWin::options() const {
    QStringList out;
    for (int i = 0; i < optionList->count(); ++i)
        out << optionList->item(i)->text();
    return out;
}

void AutoCompSuggWin::show(int x, int y) {
    QStringList options;
    if (!requestOptions(options) || options.isEmpty()) {
        // Nothing to offer: never shown, and gone again shortly.
        StartTimer();
        return;
    }
    // Must come before move(): it sets the height that topOnScreen works with.
    loadSuggestions(options);
    move(x, topOnScreen(y, height(), screenArea()));
    QWidget::show();
    activateWindow();
    optionList->setFocus(Qt::PopupFocusReason);
}

void AutoCompSuggWin::send(int kind, const QVariant& payload) {
    Message m(this, this);
    m.addInfo(1, kind);
    // An invalid payload leaves key 2 out altogether. An empty string is still a valid QVariant,
    // so a choice with no text does carry the key.
    if (payload.isValid())
        m.addInfo(2, payload);
    MessageCenter::sendMessage(m);
}

// False means no usable reply: key 3 is absent or holds a null pointer. An empty list of options
// is still a reply and gives true, so callers test for that themselves.
bool AutoCompSuggWin::requestOptions(QStringList& options) {
    Message m(this, this);
    m.addInfo(1, OptionsRequest);
    MessageCenter::sendMessage(m);
    if (!m.HasKey(3))
        return false;
    const auto reply = m.Info(3).value<std::shared_ptr<AutocompleteOptions>>();
    if (!reply)
        return false;
    options = reply->Options;
    return true;
}

void AutoCompSuggWin::loadSuggestions(const QStringList& options) {
    optionList->clear();
    for (const QString& option : options) {
        auto* item = new QListWidgetItem(option, optionList);
        item->setSizeHint(QSize(0, RowHeight));
    }
    // The first row starts out selected, so Return or Tab accepts it without any move in the list.
    if (optionList->count() > 0)
        optionList->setCurrentRow(0);
    resize(width(), heightForRows(optionList->count(), screenArea().height()));
}

// Returns true when the key has been dealt with and must not reach the list, false to let the list
// have it.
bool AutoCompSuggWin::optionList_KeyDown(const QString& key) {
    switch (key.isEmpty() ? 0 : key.at(0).unicode()) {
    case 27:
    case 8:
    case 127:
        cancel(true);
        return true;
    case 9:
    case 13:
    case 3:
    case 32:
        submit(QString());
        return true;
    case 28:
    case 29:
    case 30:
    case 31:
        return false;
    default:
        break;
    }
    // Sent before the new request, so that the options asked for next can take the typed key into
    // account.
    send(KeyTyped, key);
    QStringList options;
    if (!requestOptions(options)) {
        cancel(true);
        return true;
    }
    loadSuggestions(options);
    if (optionList->count() == 0)
        cancel(true);
    return true;
}

// A row with no item gives an empty text, which submit() replaces with the selected row's.
void AutoCompSuggWin::optionList_CellClick(int row) {
    const QListWidgetItem* item = optionList->item(row);
    submit(item ? item->text() : QString());
}

void AutoCompSuggWin::optionList_LostFocus() {
    cancel(false);
}

void AutoCompSuggWin::submit(const QString& option) {
    if (optionSubmitted)
        return;
    // Set before the message goes out: if handling it takes the focus from the list, the cancel()
    // that follows finds the window finished and sends nothing.
    optionSubmitted = true;
    QString text = option;
    // An empty option means the selected row, as for Return, Tab and Space. With no row selected,
    // the empty text is sent.
    if (text.isEmpty() && optionList->currentItem() && optionList->currentItem()->isSelected())
        text = optionList->currentItem()->text();
    send(OptionSelected, text);
    StartTimer();
}

// The flag goes out as the payload: true when a key or a lack of options ends the list, false when
// the focus has already gone elsewhere.
void AutoCompSuggWin::cancel(bool refocus) {
    if (optionSubmitted)
        return;
    optionSubmitted = true;
    send(Cancelled, refocus);
    StartTimer();
}

void AutoCompSuggWin::StartTimer() {
    Timer1.start();
}

void AutoCompSuggWin::Timer1_Action() {
    // Closing a visible window raises hideEvent, and with it cancel(false); after a choice
    // optionSubmitted makes that call do nothing.
    close();
    deleteLater();
}

bool AutoCompSuggWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == optionList) {
        try {
            if (event->type() == QEvent::KeyPress) {
                const QString key = keyText(static_cast<QKeyEvent&>(*event));
                if (!key.isEmpty() && optionList_KeyDown(key))
                    return true;
            } else if (event->type() == QEvent::FocusOut &&
                       static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                optionList_LostFocus();
            }
        } catch (const std::exception& e) {
            // Exceptions must not travel through Qt's event dispatch, so they end here and the
            // event counts as handled.
            qWarning("Suggestion list: %s", e.what());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AutoCompSuggWin::hideEvent(QHideEvent* event) {
    // A popup hides when the user clicks elsewhere: the list lost the focus.
    optionList_LostFocus();
    QWidget::hideEvent(event);
}

void AutoCompSuggWin::resizeEvent(QResizeEvent* event) {
    // The border takes 2 pixels on each side: rows × 14 + 4 fits exactly.
    optionList->setGeometry(rect().adjusted(2, 2, -2, -2));
    QWidget::resizeEvent(event);
}

void AutoCompSuggWin::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline extends one pixel past the rectangle's width and height, hence the -1 to
    // keep the right and lower edges inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
