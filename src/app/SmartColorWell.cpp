/*
 * Shows one colour and lets the user change it through a picker or by dropping text. The colour
 * lives in ColorSelected; the setters and the picker store it without alpha, request a repaint and
 * emit ColorChange, and paintEvent paints the image that render builds. A mouse press records
 * where it began and whether it may become a drag, a move starts that drag or follows whether the
 * pointer is inside, and a release opens the picker unless a drag took place. Either
 * mouseDownAndWithin or m_pressedForPicker gives the pressed look. Open settles the margin before
 * the first painting.
 */
#include "app/SmartColorWell.h"

#include "core/Mnemonics.h"
#include "core/Prompts.h"

#include <QColorDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

QColor grey(double brightness) {
    return QColor::fromHsvF(0, 0, std::clamp(brightness, 0.0, 1.0)).toRgb();
}

// Lowers the HSV value by a fixed step and stops at black: 0.5 less 0.1 gives 0.4. A grey reports
// hue -1, which is raised to 0; its saturation is 0, so the hue has no effect.
QColor darker(const QColor& c, double by) {
    const QColor hsv = c.toHsv();
    return QColor::fromHsvF(std::max(0.0f, hsv.hsvHueF()), hsv.hsvSaturationF(),
                            std::max(0.0, double(hsv.valueF()) - by))
        .toRgb();
}

int hexDigit(QChar c) {
    if (c >= '0' && c <= '9')
        return c.unicode() - '0';
    if (c >= 'a' && c <= 'f')
        return c.unicode() - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// Outline of the rectangle (x, y, w, h) covering pixels x..x+w-1.
void outline(QPainter& p, int x, int y, int w, int h, const QColor& color) {
    if (w <= 0 || h <= 0)
        return;
    p.setPen(color);
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, w - 1, h - 1);
}

}  // namespace

SmartColorWell::SmartColorWell(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // The default drag shows a swatch of the current colour; with the 12 by 12 rectangle from
    // mouseMoveEvent, the hot spot (6, 6) is its middle. exec returns only when the drag ends, and
    // the dragging object must live until then.
    dragStarter = [this](const QString& text, const QRect& rect) {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(text);
        drag->setMimeData(data);
        QPixmap outlinePix(rect.size());
        outlinePix.fill(getColor());
        drag->setPixmap(outlinePix);
        drag->setHotSpot(QPoint(6, 6));
        const Prompts::InnerLoop dragging;
        drag->exec(Qt::CopyAction);
    };
}

void SmartColorWell::Open() {
    m_opened = true;
    // A margin of 0 asks for one chosen by height: 19 pixels give 2, 20 give 5. A negative margin
    // asks for none, and is tested second because raising it to 0 earlier would have it replaced
    // by 2 or 5.
    if (Margin == 0)
        Margin = height() < 20 ? 2 : 5;
    if (Margin < 0)
        Margin = 0;
    // So thin a margin leaves little bevel to show a press, so the colour box dims as well.
    if (Margin < 3)
        AlsoDimColor = true;
    // This replaces any earlier prompt, so a caller's own text has to be set after Open has run.
    PickerPromptText = QStringLiteral("Pick a color:");
    setAcceptDrops(true);
    Q_EMIT Opened();
}

void SmartColorWell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_opened)
        Open();
}

void SmartColorWell::setCaption(QLabel* label) {
    // With a buddy set, a label reads "&" as a mnemonic mark, so "R&B" becomes "R&&B". The test
    // keeps a second call for the same label from doubling it again.
    if (label->buddy() != this)
        label->setText(QString(label->text()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    label->setBuddy(this);
}

// Collects the taken texts first and then the text of each label that has a buddy, and remembers
// the index of each well caption still without a mnemonic. With three taken texts, the window's
// first such label has index 3. Writing back by index relies on withMnemonics keeping the order
// and number of texts. Labels in other windows below this one are left out.
void SmartColorWell::markCaptions(QWidget* window, const QStringList& taken) {
    QList<std::pair<QLabel*, qsizetype>> captions;  // and where its text is in texts
    QStringList texts = taken;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->buddy()) {
            if (qobject_cast<SmartColorWell*>(label->buddy()) && mnemonicOf(label->text()).isNull())
                captions.append({label, texts.size()});
            texts << label->text();
        }
    const QStringList marked = withMnemonics(texts);
    for (const auto& [label, at] : captions)
        label->setText(marked[at]);
}

// Splits by division: 1056816 gives red 16, rest 8240, green 32 and blue 48. Numbers outside 24
// bits are clamped by component, so 16777216 gives red 256, cut to 255, and -1 gives black.
QColor SmartColorWell::integer2Color(qint64 n) {
    const qint64 red = n / 65536;
    const qint64 rest = n - red * 65536;
    const qint64 green = rest / 256;
    const qint64 blue = rest - green * 256;
    return QColor(int(std::clamp<qint64>(red, 0, 255)), int(std::clamp<qint64>(green, 0, 255)),
                  int(std::clamp<qint64>(blue, 0, 255)));
}

int SmartColorWell::color2Integer(const QColor& color) {
    return color.red() * 65536 + color.green() * 256 + color.blue();
}

// Stops at the first character that is no hexadecimal digit: "12G4" gives 18, and text starting
// with "#" gives 0. Masking at every step keeps the value from overflowing, however long the text
// is.
qint64 SmartColorWell::readHex(const QString& text) {
    qint64 value = 0;
    for (QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            break;
        // Longer text keeps its last six digits: a colour has 24 bits.
        value = ((value << 4) | d) & 0xFFFFFF;
    }
    return value;
}

void SmartColorWell::setColor(const QColor& color) {
    // Rebuilding from the three components drops alpha. The signal below is sent even when the
    // colour stays the same.
    ColorSelected = QColor(color.red(), color.green(), color.blue());
    draw();
    Q_EMIT ColorChange(ColorSelected);
}

// The number is not padded: pure blue gives "FF" and black gives "0". readHex turns both back into
// the same colour.
QString SmartColorWell::getColorAsHexString() const {
    return QString::number(color2Integer(ColorSelected), 16).toUpper();
}

void SmartColorWell::setColorFromHexString(const QString& text) {
    ColorSelected = integer2Color(readHex(text));
    draw();
    Q_EMIT ColorChange(ColorSelected);
}

QString SmartColorWell::getColorAsHTMLString() const {
    return QStringLiteral("#%1%2%3")
        .arg(ColorSelected.red(), 2, 16, QLatin1Char('0'))
        .arg(ColorSelected.green(), 2, 16, QLatin1Char('0'))
        .arg(ColorSelected.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

void SmartColorWell::setColorFromHTMLString(const QString& text) {
    // The first character is skipped unread; then two digits per component.
    const int red = int(readHex(text.mid(1, 2)));
    // Text that ends early leaves the later components at 0: "#FF80" gives 255, 128, 0.
    const int green = int(readHex(text.mid(3, 2)));
    const int blue = int(readHex(text.mid(5, 2)));
    ColorSelected = QColor(red, green, blue);
    draw();
    Q_EMIT ColorChange(ColorSelected);
}

bool SmartColorWell::withinColorBox(int x, int y) const {
    return Margin <= x && x <= width() - Margin && Margin <= y && y <= height() - Margin;
}

bool SmartColorWell::withinControl(int x, int y) const {
    return 0 <= x && x < width() && 0 <= y && y < height();
}

QImage SmartColorWell::render() const {
    const int W = width();
    const int H = height();
    // An image with a zero side would be null and could not be painted on, hence at least one
    // pixel each way.
    QImage image(std::max(W, 1), std::max(H, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const bool pressed = mouseDownAndWithin || m_pressedForPicker;
    // The pressed look takes this much off each grey of the frame: the top band goes from 0.87 to
    // 0.43.
    const double d = pressed ? 0.44 : 0.0;

    // The bands overlap, each covering the lower half of the one before. At height 20 they start
    // at 0, 4, 8, 12 and 16 and are 8 high, so 4 rows of each stay visible; the last one is
    // clipped at the bottom.
    const double bands[] = {0.87, 0.90, 0.93, 0.96, 1.00};
    for (int i = 0; i < 5; ++i)
        p.fillRect(0, int(0.2 * i * H), W, int(0.4 * H), grey(bands[i] - d));
    outline(p, 0, 0, W, H, grey(0.50 - d / 2));
    outline(p, 1, 1, W - 2, H - 2, grey(0.85 - d));
    p.setPen(grey(0.99 - d));
    p.drawLine(1, 1, W - 2, 1);
    p.setPen(grey(0.93 - d));
    p.drawLine(2, 2, W - 3, 2);
    p.setPen(grey(0.95 - d));
    p.drawLine(2, H - 2, W - 3, H - 2);

    const int M = Margin;
    QColor c0 = ColorSelected;
    if (pressed && AlsoDimColor)
        c0 = darker(c0, 0.44);
    if (W - 2 * M > 0 && H - 2 * M > 0)
        p.fillRect(M, M, W - 2 * M, H - 2 * M, c0);
    // The inner line is one step darker than the fill and the outer line two, which makes the box
    // look sunken.
    const QColor c1 = darker(c0, 0.1);
    outline(p, M + 1, M + 1, W - 2 * M - 2, H - 2 * M - 1, c1);
    const QColor c2 = darker(c1, 0.1);
    outline(p, M, M, W - 2 * M, H - 2 * M, c2);
    // The painter has to finish before the pixels are changed directly below.
    p.end();

    if (!isEnabled()) {
        // 60 % opaque.
        for (int y = 0; y < image.height(); ++y) {
            // The format is not premultiplied, so scaling alpha alone is enough: 255 becomes 153.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                                qAlpha(line[x]) * 60 / 100);
        }
    }
    return image;
}

// update() only schedules a repaint, so handlers may call this before they finish changing the
// state: the paint sees the final values.
void SmartColorWell::draw() {
    update();
}

void SmartColorWell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, render());
    // The keyboard focus, drawn as the style draws it round a button.
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    if ((focus.state & QStyle::State_HasFocus) && (focus.state & QStyle::State_KeyboardFocusChange)) {
        focus.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
    // Sent last, while the painter is still active, so a slot can draw over the well. The pointer
    // is only good during the signal.
    Q_EMIT Paint(&p);
}

void SmartColorWell::mousePressEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    mouseDownX = x;
    mouseDownY = y;
    draggedColorBox = false;
    mouseDownAndWithin = true;
    draw();
    // Command and Option of the original keyboard: Ctrl and Alt, from the event.
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Decided once, at the press: modifiers pressed or released later do not change whether this
    // press may drag.
    mouseDownWithinColorBox =
        withinColorBox(x, y) &&
        (EnableColorDrag || (mods & Qt::ControlModifier) || (mods & Qt::AltModifier));
    Q_EMIT MouseDown(x, y);
    event->accept();
}

void SmartColorWell::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    if (mouseDownWithinColorBox) {
        // Three pixels of movement still count as a click; a fourth in either direction starts the
        // drag.
        if (!draggedColorBox && (std::abs(mouseDownX - x) > 3 || std::abs(mouseDownY - y) > 3)) {
            mouseDownAndWithin = false;
            draw();
            // Set before the starter runs, since that blocks until the drag ends; the release then
            // knows not to open the picker.
            draggedColorBox = true;
            const QPoint origin = mapTo(window(), QPoint(0, 0));
            const QRect rect(origin.x() + mouseDownX - 6, origin.y() + mouseDownY - 6, 12, 12);
            if (dragStarter)
                dragStarter(getColorAsHexString(), rect);
        }
        return;
    }
    // Leaving the well with the button down lifts the pressed look and coming back restores it,
    // with a redraw only at each crossing.
    const bool inside = withinControl(x, y);
    if (inside && !mouseDownAndWithin) {
        mouseDownAndWithin = true;
        draw();
    } else if (!inside && mouseDownAndWithin) {
        mouseDownAndWithin = false;
        draw();
    }
}

void SmartColorWell::mouseReleaseEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    const int y = int(event->position().y());
    draw();
    // Releasing outside the well cancels the click.
    const bool pickNow = !draggedColorBox && withinControl(x, y);
    if (pickNow) {
        // Drawn pressed while the picker is open, normal after it.
        mouseDownAndWithin = false;
        m_pressedForPicker = true;
        pickColor();
        m_pressedForPicker = false;
        draw();
    } else {
        mouseDownAndWithin = false;
    }
    // Sent after the picker has closed, because pickColor returns only then.
    Q_EMIT MouseUp(x, y);
}

void SmartColorWell::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier, so that flag is ignored; with any other
        // modifier the key goes to the base class.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        m_pressedForPicker = true;
        pickColor();
        m_pressedForPicker = false;
        draw();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SmartColorWell::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    draw();
}

void SmartColorWell::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    draw();
}

void SmartColorWell::pickColor() {
    QColorDialog dialog(ColorSelected, this);
    dialog.setWindowTitle(PickerPromptText);
    // Taken just before the dialog opens. The mouse and key handlers have set m_pressedForPicker
    // by now, so it shows the pressed look; cancelling leaves the colour alone and emits nothing.
    pickerLook = render();
    const bool confirmed = Prompts::current().runModal(&dialog) == QDialog::Accepted;
    if (confirmed) {
        // selectedColor is filled when the dialog itself is accepted; if runModal reports
        // acceptance without that, currentColor is used.
        const QColor chosen = dialog.selectedColor().isValid() ? dialog.selectedColor()
                                                               : dialog.currentColor();
        ColorSelected = QColor(chosen.red(), chosen.green(), chosen.blue());
        Q_EMIT ColorChange(ColorSelected);
    }
    draw();
}

void SmartColorWell::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void SmartColorWell::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText())
        return;
    // Text dragged from another well gives the same colour here; text that starts with no
    // hexadecimal digit gives black.
    setColorFromHexString(event->mimeData()->text());
    event->acceptProposedAction();
}
