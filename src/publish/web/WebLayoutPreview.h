#pragma once

#include "publish/web/WebOptions.h"

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>

// The look of one shape or label of the Web publisher's layout preview.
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

// What the window shows for one set of options, beyond the options' own
// controls: the preview's twenty shapes, the enabled state of the controls
// that depend on other options, and the captions that follow the options.
struct WebLayoutState {
    // The preview shapes by name, in build (stacking) order.
    QMap<QString, PreviewShape> shapes;
    QStringList order;
    // Controls whose enabled state follows the options, by name.
    QMap<QString, bool> enabled;
    // Captions that follow the options: `LogoImgRadio`, `LogoMarginLabel`,
    // `LogoImgFName`.
    QMap<QString, QString> captions;

    const PreviewShape& shape(const QString& name) const;
    // Drawn: the shape and every shape it lies inside are visible.
    bool shown(const QString& name) const;
    bool isEnabled(const QString& name) const { return enabled.value(name, true); }
};

// The inputs beyond the options that the preview depends on.
struct WebLayoutInputs {
    WebOptions options;
    // A logo-kind choice has been made since the window was built (the
    // margin label keeps the layout's "Logo Margin" until then).
    bool logoKindChosen = false;
    // The pointer rests on the preview's "Chapter" / "Page" link.
    bool hoverChapter = false;
    bool hoverPage = false;
};

// The preview as the window builds it, before any option is applied.
WebLayoutState webLayoutBuilt();

// The state for the inputs. Pure: the same inputs give the same state, in
// whatever order the author or the settings loader reached them.
WebLayoutState webLayoutState(const WebLayoutInputs& inputs);

// The fill of the four toolbar button shapes for a `HeadBtnMenu` index, and
// of the chapter icon for a `TOCIconMenu` index; invalid for an index
// outside the menu.
QColor toolbarButtonFill(int index);
QColor chapterIconFill(int index);

// A colour text "#RRGGBB" as a colour (a missing or bad pair counts as 0).
QColor colorFromHtml(const QString& text);
