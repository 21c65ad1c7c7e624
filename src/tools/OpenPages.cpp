#include "tools/ToolFiles.h"

#include "codewindow/CodeWin.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool samePath(const QString& a, const QString& b) {
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

CodeWin* windowOn(const QString& path) {
    for (CodeWin* win : CodeWin::openWindows())
        if (samePath(win->docfile, path))
            return win;
    return nullptr;
}

}  // namespace

OpenPages OpenPages::codeWindows() {
    OpenPages pages;
    pages.state = [](const QString& path) {
        CodeWin* win = windowOn(path);
        if (!win)
            return State::NotOpen;
        return win->needsavecode ? State::Unsaved : State::Saved;
    };
    pages.reload = [](const QString& path, const QByteArray& bytes) {
        if (CodeWin* win = windowOn(path))
            win->Populate(bytes);
    };
    return pages;
}
