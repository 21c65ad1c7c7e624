#include "app/WindowList.h"

#include "core/Prompts.h"
#include "core/QPGlobals.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>

namespace {

const char* kAsking = "qpClosingQuestion";
const char* kClosed = "qpClosed";

class ActivationFilter : public QObject {
public:
    QList<QPointer<QWidget>> order;  // most recently activated first

    void moveToFront(QWidget* w) {
        order.removeIf([w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
        order.prepend(w);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow())
                moveToFront(w);
        } else if (event->type() == QEvent::Close && event->spontaneous() && watched->isWidgetType() &&
                   Prompts::innerLoops() > 0) {
            // A frame's close that reaches a document window inside a run's
            // turn or a menu's loop would ask its question there (and save a
            // page the run is half-way through): it is refused, as a modal
            // question refuses it. A dialog's own loop still closes it.
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->windowType() == Qt::Window && w != QApplication::activeModalWidget()) {
                event->ignore();
                return true;
            }
        } else if (event->type() == QEvent::Close && watched->isWindowType()) {
            // Qt takes a frame's close that comes while the widget is inside
            // its own close as done and would hide the window with the
            // question still open: that close is refused instead.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == static_cast<QWindow*>(watched) && w->property(kAsking).toBool()) {
                    event->ignore();
                    return true;
                }
        }
        return false;
    }
};

ActivationFilter* filter() {
    static QPointer<ActivationFilter> f;
    if (!f && qApp) {
        f = new ActivationFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
    }
    return f;
}

bool isRealWindow(QWidget* w) {
    if (!w->isWindow() || !w->isVisible())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

}  // namespace

namespace WindowList {

void track() {
    filter();
}

QList<QWidget*> frontToBack() {
    QList<QWidget*> result;
    if (ActivationFilter* f = filter()) {
        if (QWidget* active = QApplication::activeWindow())
            f->moveToFront(active);
        for (const QPointer<QWidget>& p : f->order)
            if (p && isRealWindow(p))
                result << p;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isRealWindow(w) && !result.contains(w))
            result << w;
    return result;
}

QWidget* front() {
    const QList<QWidget*> all = frontToBack();
    return all.isEmpty() ? nullptr : all.first();
}

void showAndRaise(QWidget* window) {
    if (!window)
        return;
    if (!window->isVisible())
        QPGlobals::KeepInsideScreen(window);
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    if (ActivationFilter* f = filter())
        f->moveToFront(window);
}

ClosingQuestion::ClosingQuestion(QWidget* window) : m_window(window) {
    track();
    if (m_window)
        m_window->setProperty(kAsking, true);
}

ClosingQuestion::~ClosingQuestion() {
    if (m_window)
        m_window->setProperty(kAsking, QVariant());
}

void markClosed(QWidget* window) {
    if (window)
        window->setProperty(kClosed, true);
}

bool closed(const QWidget* window) {
    return window->property(kClosed).toBool();
}

QList<QWidget*> openWindows() {
    QList<QWidget*> result = frontToBack();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (!w->isVisible() && (type == Qt::Window || type == Qt::Dialog) && !closed(w))
            result << w;
    }
    return result;
}

}  // namespace WindowList
