/*
 * Links the tools' page-state and reload callbacks to the program's code windows, looked up afresh
 * by path at each call.
 */
#include "tools/ToolFiles.h"

#include "codewindow/CodeWin.h"

OpenPages OpenPages::codeWindows() {
    OpenPages pages;
    pages.state = [](const QString& path) {
        CodeWin* win = CodeWin::windowOn(path);
        if (!win)
            return State::NotOpen;
        return win->needsavecode ? State::Unsaved : State::Saved;
    };
    // ToolFiles::write calls this only after a finished write of a page that was Saved beforehand.
    pages.reload = [](const QString& path, const QByteArray& bytes) {
        if (CodeWin* win = CodeWin::windowOn(path))
            win->Populate(bytes);
    };
    return pages;
}
