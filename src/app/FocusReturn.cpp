#include "app/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

// The control a window was opened from, kept on the window while it shows.
constexpr const char* kOpenedFrom = "qpOpenedFrom";

bool inMenus(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w))
            return true;
    return false;
}

// Each window's control that last had the focus outside its menus.
QHash<const QWidget*, QPointer<QWidget>>& lastFocus() {
    static QHash<const QWidget*, QPointer<QWidget>> last;
    return last;
}

bool isWindowThatOpens(const QObject* o) {
    if (!o->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(o);
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

// The control goes back once its window is the active one again, and only
// where that window would give the focus to its menus or to nothing; a
// control the program focused meanwhile (a field a refusal names) keeps it.
void giveBack(const QPointer<QWidget>& from) {
    QTimer::singleShot(0, from, [from] {
        if (!from || !from->isVisible() || !from->isEnabled())
            return;
        QWidget* window = from->window();
        QWidget* active = QApplication::activeWindow();
        if (active && active != window)
            return;
        if (!active)
            window->activateWindow();
        QWidget* now = window->focusWidget();
        if (!now || inMenus(now) || now == window)
            from->setFocus(Qt::ActiveWindowFocusReason);
    });
}

class Watcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && isWindowThatOpens(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            QWidget* from = FocusReturn::outsideMenus();
            if (from && from->window() != w && !w->property(kOpenedFrom).isValid())
                w->setProperty(kOpenedFrom, QVariant::fromValue(QPointer<QWidget>(from)));
        } else if (event->type() == QEvent::Hide && isWindowThatOpens(watched)) {
            auto* w = static_cast<QWidget*>(watched);
            const QVariant from = w->property(kOpenedFrom);
            w->setProperty(kOpenedFrom, QVariant());
            if (from.isValid())
                giveBack(from.value<QPointer<QWidget>>());
        }
        return false;
    }
};

}  // namespace

namespace FocusReturn {

void track() {
    static bool tracking = false;
    if (tracking || !qApp)
        return;
    tracking = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now && !inMenus(now))
            lastFocus()[now->window()] = now;
    });
    qApp->installEventFilter(new Watcher(qApp));
}

QWidget* outsideMenus() {
    QWidget* now = QApplication::focusWidget();
    if (!inMenus(now))
        return now;
    QWidget* window = now->window();
    const QPointer<QWidget> before = lastFocus().value(window);
    return before && before->window() == window ? before.data() : nullptr;
}

}  // namespace FocusReturn
