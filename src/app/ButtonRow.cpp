#include "app/ButtonRow.h"

#include "app/SmartColorWell.h"
#include "core/Mnemonics.h"
#include "core/WindowFocus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {
// Set on a window whose Tab order follows the places of its controls.
constexpr const char* kTabsByPlace = "qpTabsByPlace";
}  // namespace

ButtonRow::ButtonRow(QWidget* parent) : QDialogButtonBox(parent) {
    setObjectName(QStringLiteral("ButtonRow"));
    setCenterButtons(false);
}

void ButtonRow::add(QPushButton* button, ButtonRole role) {
    const QRect place = button->geometry();
    button->setFixedSize(place.size());
    m_area = m_area.isNull() ? place : m_area.united(place);
    m_places << place;
    m_added << button;
    addButton(button, role);
    assignMnemonics();
    setGeometry(m_area);
    applyGap();
}

void ButtonRow::applyGap() {
    if (!layout())
        return;
    // The gap the places left between neighbours, so the buttons fit.
    QList<QRect> sorted = m_places;
    std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    int gap = -1;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const int between = std::max(0, sorted[i].x() - (sorted[i - 1].x() + sorted[i - 1].width()));
        gap = gap < 0 ? between : std::min(gap, between);
    }
    if (gap >= 0)
        layout()->setSpacing(gap);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->activate();
}

QStringList ButtonRow::captions() const {
    if (layout())
        layout()->activate();
    QList<QAbstractButton*> row = buttons();
    std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->geometry().x() < b->geometry().x();
    });
    QStringList out;
    for (QAbstractButton* b : row)
        if (b->isVisibleTo(const_cast<ButtonRow*>(this)))
            out << b->text();
    return out;
}

void ButtonRow::orderTabs() {
    // A window ordered by place keeps that order, its buttons last.
    if (window()->property(kTabsByPlace).toBool()) {
        orderTabsByPlace(window());
        return;
    }
    if (layout())
        layout()->activate();
    QList<QAbstractButton*> row = buttons();
    std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->geometry().x() < b->geometry().x();
    });
    // The row's own focus proxy (its first button) would make the buttons
    // one compound widget for the moves below.
    QWidget* proxy = focusProxy();
    setFocusProxy(nullptr);
    // The chain is a ring: walk it from the control that has the focus when
    // the window opens, so the buttons come last before it comes round.
    QWidget* start = window()->focusWidget();
    if (!start || isAncestorOf(start))
        start = window();
    QWidget* last = start == window() ? nullptr : start;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (w != this && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            last = w;
    for (QAbstractButton* b : row) {
        if (last)
            QWidget::setTabOrder(last, b);
        last = b;
    }
    setFocusProxy(proxy);
}

namespace {

// The outermost group box holding the control, else the control itself.
QWidget* blockOf(QWidget* w, QWidget* window) {
    QWidget* block = w;
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QGroupBox*>(p))
            block = p;
    return block;
}

QRect placeIn(QWidget* w, QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

}  // namespace

void ButtonRow::orderTabsByPlace(QWidget* window) {
    window->setProperty(kTabsByPlace, true);
    const QList<ButtonRow*> rows = window->findChildren<ButtonRow*>();
    for (ButtonRow* row : rows)
        if (row->layout())
            row->layout()->activate();
    auto inRow = [&](QWidget* w) {
        for (ButtonRow* row : rows)
            if (row == w || row->isAncestorOf(w))
                return true;
        return false;
    };
    // The controls Tab stops at; the inner parts of compound controls (a
    // combo box's editor) go with their control.
    struct Stop {
        QWidget* widget;
        QWidget* group;  // the outermost group box holding it, if any
        QRect block;     // the group's place, else the control's own
        QRect place;
        int line = 0;
        qsizetype column = 0;
    };
    QList<Stop> stops;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || w->window() != window || inRow(w))
            continue;
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != window && !inner; p = p->parentWidget())
            inner = qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p);
        if (inner)
            continue;
        QWidget* block = blockOf(w, window);
        stops.append({w, block == w ? nullptr : block, placeIn(block, window), placeIn(w, window)});
    }
    // Columns: blocks whose spans across overlap, one after another, stand in
    // one column; Tab goes down a column before the next one at its right.
    std::vector<std::pair<int, int>> columns;
    for (const Stop& stop : stops)
        columns.emplace_back(stop.block.left(), stop.block.right());
    std::sort(columns.begin(), columns.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& [left, right] : columns) {
        if (!merged.empty() && left <= merged.back().second)
            merged.back().second = std::max(merged.back().second, right);
        else
            merged.emplace_back(left, right);
    }
    const auto columnOf = [&](const Stop& stop) {
        qsizetype c = 0;
        while (c + 1 < qsizetype(merged.size()) && merged[size_t(c + 1)].first <= stop.block.left())
            ++c;
        return c;
    };
    for (Stop& stop : stops)
        stop.column = columnOf(stop);
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        if (a.column != b.column)
            return a.column < b.column;
        if (a.block.top() != b.block.top())
            return a.block.top() < b.block.top();
        if (a.block.left() != b.block.left())
            return a.block.left() < b.block.left();
        return a.place.top() < b.place.top();
    });
    // Controls of one group (or of none) a few pixels apart in height stand
    // on one line.
    int line = 0;
    int lineTop = 0;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        if (i == 0 || stops[i].column != stops[i - 1].column || stops[i].group != stops[i - 1].group ||
            stops[i].place.top() > lineTop + 6) {
            ++line;
            lineTop = stops[i].place.top();
        }
        stops[i].line = line;
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        if (a.line != b.line)
            return a.line < b.line;
        return a.place.left() < b.place.left();
    });
    QList<QWidget*> chain;
    for (const Stop& stop : stops)
        chain << stop.widget;
    for (ButtonRow* row : rows) {
        QList<QAbstractButton*> buttons = row->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->geometry().x() < b->geometry().x();
        });
        for (QAbstractButton* b : buttons)
            chain << b;
    }
    // The row's own focus proxy (its first button) would make the buttons
    // one compound widget for the moves below.
    QList<QWidget*> proxies;
    for (ButtonRow* row : rows) {
        proxies << row->focusProxy();
        row->setFocusProxy(nullptr);
    }
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setFocusProxy(proxies[i]);
}

void ButtonRow::assignMnemonics() {
    QList<QAbstractButton*> row;
    for (QAbstractButton* b : std::as_const(m_added))
        if (buttons().contains(b))
            row << b;
    markMnemonics(row);
}

void ButtonRow::setCaption(QAbstractButton* button, const QString& text) {
    button->setText(text);
    if (auto* row = qobject_cast<ButtonRow*>(button->parentWidget()))
        row->assignMnemonics();
}

bool ButtonRow::event(QEvent* event) {
    const bool done = QDialogButtonBox::event(event);
    // A new style lays the row out anew.
    if (event->type() == QEvent::StyleChange)
        applyGap();
    return done;
}

void ButtonRow::pressFocusedOnReturn(QWidget* window) {
    ::pressFocusedOnReturn(window);
}

void ButtonRow::drawFocusFromStart(QWidget* window) {
    ::drawFocusFromStart(window);
}

void ButtonRow::showEvent(QShowEvent* event) {
    pressFocusedOnReturn(window());
    assignMnemonics();
    // The window's other buttons take the letters the rows leave.
    QList<QAbstractButton*> buttons;
    for (ButtonRow* row : window()->findChildren<ButtonRow*>())
        buttons << row->buttons();
    for (QPushButton* b : window()->findChildren<QPushButton*>())
        if (!buttons.contains(b) && b->window() == window() && b->focusPolicy() != Qt::NoFocus)
            buttons << b;
    markMnemonics(buttons);
    QStringList captions;
    for (QAbstractButton* b : std::as_const(buttons))
        captions << b->text();
    SmartColorWell::markCaptions(window(), captions);
    QDialogButtonBox::showEvent(event);
    orderTabs();
    // The focus is drawn from the start, wherever it opens (a check box, a
    // button), as after a Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
}
