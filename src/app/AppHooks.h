#pragma once

#include "core/XmlRef.h"

#include <QPoint>
#include <QString>
#include <functional>

class QMenu;
class QWidget;

// Services that several window folders call (the project window and the
// code window) and that a folder above them provides. Connected when the
// program starts; while one is empty the command that needs it tells the
// user "This command is not available yet.".
namespace AppHooks {

// The built-in viewer: title, help folder, page and table of contents.
inline std::function<void(const QString& title, const QString& folder, const QString& page,
                          const XmlRef& toc)>
    RunTessera;
// The editor (0) or viewer (1) list editor, shown modally within the window.
inline std::function<void(QWidget* window, int dictkind)> EditAppList;
// Opens a page with the system's default handler (the system help viewer
// of the original platform). Empty: QDesktopServices.
inline std::function<void(const QString& file)> OpenWithSystem;
// Pops a menu up at a screen point and returns when it has closed. Empty:
// QMenu::exec. Tests record the menu instead.
inline std::function<void(QMenu* menu, const QPoint& at)> PopupMenu;

// Closes every help viewer window (the quit, before the web engine ends).
// Registered by the viewer when its engine is made; empty: no viewer.
inline std::function<void()> CloseViewers;

}  // namespace AppHooks
