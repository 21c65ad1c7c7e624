/*
 * Describes a preview as named shapes and turns them into widgets. buildPreviewShapes creates the
 * widgets once, and applyPreviewState then brings them in line with a state, at first and after
 * each change. Both follow the state's `order`, in which a parent must come before its children.
 * Places are given in the coordinates of the content widget and converted to those of the parent
 * widget when they are applied.
 */
#include "publish/common/PreviewShapes.h"

#include "publish/common/PublisherSettings.h"

#include <QLabel>
#include <QPainter>

// Each name is to be added once. A repeat replaces the shape but leaves the name twice in `order`,
// and two widgets would be built for it.
void PreviewState::add(const QString& name, PreviewShape shape) {
    order.append(name);
    shapes.insert(name, std::move(shape));
}

const PreviewShape& PreviewState::shape(const QString& name) const {
    // An unknown name gets this shared default shape, so the returned reference is valid without a
    // check by the caller.
    static const PreviewShape none;
    const auto it = shapes.constFind(name);
    return it == shapes.constEnd() ? none : *it;
}

bool PreviewState::shown(const QString& name) const {
    // A shape is shown only if it and all its ancestors are visible and known. The walk ends at an
    // empty parent name, so parents must not form a ring. An empty name counts as shown.
    for (QString n = name; !n.isEmpty(); n = shape(n).parent) {
        if (!shapes.contains(n) || !shape(n).visible)
            return false;
    }
    return true;
}

// Two border colours allow a raised or sunken look: light above and dark below seems raised, the
// reverse sunken.
PreviewShape previewRect(const QString& parent, QRect place, QColor fill, QColor topLeft, QColor bottomRight) {
    PreviewShape p;
    p.kind = PreviewShape::Kind::Rectangle;
    p.parent = parent;
    p.place = place;
    p.fill = fill;
    p.borderTopLeft = topLeft;
    p.borderBottomRight = bottomRight;
    return p;
}

PreviewShape previewOval(const QString& parent, QRect place, QColor fill, QColor border) {
    PreviewShape p;
    p.kind = PreviewShape::Kind::Oval;
    p.parent = parent;
    p.place = place;
    p.fill = fill;
    p.borderTopLeft = border;
    p.borderBottomRight = border;
    return p;
}

PreviewShape previewLabel(const QString& parent, QRect place, const QString& text, int pixelSize,
                          Qt::Alignment align) {
    PreviewShape p;
    p.kind = PreviewShape::Kind::Label;
    p.parent = parent;
    p.place = place;
    p.text = text;
    p.textColor = QColor(0, 0, 0);
    p.pixelSize = pixelSize;
    p.align = align;
    return p;
}

QColor colorFromHtml(const QString& text) {
    // Two hex digits each are read from positions 1, 3 and 5 of the normalised text, so "#3366CC"
    // gives 51, 102 and 204.
    const QString normal = PublisherSettings::normalColor(text);
    return QColor(normal.mid(1, 2).toInt(nullptr, 16), normal.mid(3, 2).toInt(nullptr, 16),
                  normal.mid(5, 2).toInt(nullptr, 16));
}

void setColorIfGiven(QColor& target, const QString& html) {
    // An empty setting keeps the colour that `target` already has, so callers can put a default
    // there first.
    if (!html.isEmpty())
        target = colorFromHtml(html);
}

QColor chapterIconFill(int index) {
    static const QColor fills[] = {{0, 0, 255}, {0, 204, 0}, {204, 102, 0}, {153, 0, 153}, {204, 0, 0}};
    // An index outside 0 to 4 gives an invalid QColor, which isValid can tell from a real one.
    return index >= 0 && index < 5 ? fills[index] : QColor();
}

// --- Widgets -----------------------------------------------------------------------

PreviewShapeWidget::PreviewShapeWidget(const PreviewShape& look, QWidget* parent) : QWidget(parent), m_look(look) {
    // Mouse events pass through to the widget underneath, so a shape never takes a click meant for
    // what it decorates.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewShapeWidget::setLook(const PreviewShape& look) {
    m_look = look;
    setVisible(look.visible);
    // Qt does not know that m_look changed, and setVisible repaints nothing when the visibility
    // stays the same.
    update();
}

void PreviewShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    if (m_look.kind == PreviewShape::Kind::Oval) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_look.borderTopLeft, 1));
        p.setBrush(m_look.fill);
        // The one-pixel pen is centred on the outline. At a width of 20 the ellipse runs from 0.5
        // to 19.5 and the pen covers 0 to 20, so the border is not clipped.
        p.drawEllipse(QRectF(0.5, 0.5, w - 1, h - 1));
        return;
    }
    p.fillRect(rect(), m_look.fill);
    p.setPen(m_look.borderTopLeft);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    // Drawn second, these lines win the two corners they share with the first pair, bottom left
    // and top right.
    p.setPen(m_look.borderBottomRight);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
}

namespace {

// Window (content) coordinates into the parent widget's own.
QRect placeInParent(const PreviewShape& look, QWidget* parent, QWidget* content) {
    // A shape at (15, 30) in a parent whose corner is at (10, 20) gets (5, 10). `parent` must be
    // the content widget or lie inside it, as mapTo requires.
    return QRect(look.place.topLeft() - parent->mapTo(content, QPoint(0, 0)), look.place.size());
}

}  // namespace

QHash<QString, QWidget*> buildPreviewShapes(const PreviewState& state, QWidget* content) {
    QHash<QString, QWidget*> shapes;
    for (const QString& name : state.order) {
        const PreviewShape& look = state.shape(name);
        // A parent that is not built yet is not found, and the shape then lands directly in the
        // content widget; hence the order of the state.
        QWidget* parent = look.parent.isEmpty() ? content : shapes.value(look.parent, content);
        QWidget* w = nullptr;
        if (look.kind == PreviewShape::Kind::Label) {
            auto* label = new QLabel(look.text, parent);
            // Text with "<" or "&" is shown as it stands and not taken for rich text. Font and
            // colour are not set here but by applyPreviewState.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(look.align | Qt::AlignVCenter);
            label->setAttribute(Qt::WA_Hover);
            w = label;
        } else {
            w = new PreviewShapeWidget(look, parent);
        }
        w->setObjectName(name);
        w->setGeometry(placeInParent(look, parent, content));
        shapes.insert(name, w);
    }
    return shapes;
}

void applyPreviewState(const PreviewState& state, const QHash<QString, QWidget*>& shapes, QWidget* content) {
    for (const QString& name : state.order) {
        const PreviewShape& look = state.shape(name);
        QWidget* w = shapes.value(name);
        if (!w)
            continue;
        if (auto* shape = qobject_cast<PreviewShapeWidget*>(w)) {
            shape->setLook(look);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // The font starts from the application default each time, so an earlier underline or
            // size does not linger.
            QFont font;
            font.setPixelSize(look.pixelSize);
            font.setUnderline(look.underline);
            label->setFont(font);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, look.textColor);
            label->setPalette(palette);
            label->setText(look.text);
            label->setVisible(look.visible);
        }
        if (QWidget* parent = w->parentWidget()) {
            // The parent comes earlier in `order` and has already been moved in this pass, so
            // mapTo sees its new position. With children first, they would be placed against the
            // old one.
            const QRect place = placeInParent(look, parent, content);
            if (w->geometry() != place)
                w->setGeometry(place);
        }
    }
    // These names are looked up among all descendants of the content widget by object name, so a
    // widget outside `shapes` can be switched too; an unknown name is skipped.
    for (auto it = state.enabled.constBegin(); it != state.enabled.constEnd(); ++it)
        if (QWidget* w = content->findChild<QWidget*>(it.key()))
            w->setEnabled(it.value());
}
