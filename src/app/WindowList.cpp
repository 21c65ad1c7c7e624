#include "app/WindowList.h"

#include "core/QPGlobals.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace {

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

}  // namespace WindowList
