#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

// The look of one shape or label of a publisher window's layout preview.
struct PreviewShape {
    enum class Kind { Rectangle, Oval, Label };
    Kind kind = Kind::Rectangle;
    QString parent;        // the shape it is drawn inside; empty: the window
    QRect place;           // window coordinates
    bool visible = true;   // its own visibility (drawn only while its parent shows too)
    QColor fill;           // rectangles and ovals
    QColor borderTopLeft;  // rectangles; ovals use it as their one border colour
    QColor borderBottomRight;
    QString text;          // labels
    QColor textColor;      // labels
    bool underline = false;
    int pixelSize = 11;    // labels
    Qt::Alignment align = Qt::AlignLeft;
};

// What a publisher window shows for one set of options, beyond the options'
// own controls: the preview's shapes, the enabled state of the controls that
// depend on other options, and the captions that follow the options.
struct PreviewState {
    // The preview shapes by name, in build (stacking) order.
    QMap<QString, PreviewShape> shapes;
    QStringList order;
    // Controls whose enabled state follows the options, by name.
    QMap<QString, bool> enabled;
    // Captions that follow the options, by control name.
    QMap<QString, QString> captions;

    void add(const QString& name, PreviewShape shape);
    const PreviewShape& shape(const QString& name) const;
    // Drawn: the shape and every shape it lies inside are visible.
    bool shown(const QString& name) const;
    bool isEnabled(const QString& name) const { return enabled.value(name, true); }
};

// Shape builders (all borders one colour).
PreviewShape previewRect(const QString& parent, QRect place, QColor fill, QColor topLeft, QColor bottomRight);
PreviewShape previewOval(const QString& parent, QRect place, QColor fill, QColor border);
PreviewShape previewLabel(const QString& parent, QRect place, const QString& text, int pixelSize,
                          Qt::Alignment align);

// A colour text "#RRGGBB" as a colour (a missing or bad pair counts as 0).
QColor colorFromHtml(const QString& text);
// An empty colour text (a window not yet filled) keeps the colour it has.
void setColorIfGiven(QColor& target, const QString& html);
// The fill of the chapter icon for a `TOCIconMenu` index; invalid for an
// index outside the menu.
QColor chapterIconFill(int index);

// A rectangle or oval of the layout preview: a fill and a 1-pixel border
// (top-left and bottom-right colours for a rectangle, one colour for an oval).
class PreviewShapeWidget : public QWidget {
    Q_OBJECT
public:
    PreviewShapeWidget(const PreviewShape& look, QWidget* parent);
    const PreviewShape& look() const { return m_look; }
    void setLook(const PreviewShape& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewShape m_look;
};

// Builds the preview's widgets for the state's shapes in stacking order,
// each inside its parent shape (or `content`); returns them by name.
QHash<QString, QWidget*> buildPreviewShapes(const PreviewState& state, QWidget* content);

// Brings the preview's widgets (their look and place) and the dependent
// controls below `content` (found by object name) in line with the state.
// Captions are the caller's.
void applyPreviewState(const PreviewState& state, const QHash<QString, QWidget*>& shapes, QWidget* content);
