#include "codewindow/CodeWin.h"

#include "editor/control/CodeEditField.h"

#include <QFile>
#include <QPointer>

namespace {
QList<QPointer<CodeWin>>& windowList() {
    static QList<QPointer<CodeWin>> list;
    return list;
}
}  // namespace

CodeWin::CodeWin(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    DocField = new CodeEditField(this);
    setCentralWidget(DocField);
    windowList().append(this);
}

CodeWin::~CodeWin() {
    windowList().removeAll(this);
}

CodeWin* CodeWin::open(const QString& file, const XmlRef& toc, const QString& sourceFolder) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return nullptr;
    auto* win = new CodeWin;
    win->docfile = file;
    win->maintocnode = toc;
    win->prjsource = sourceFolder;
    win->Populate(in.readAll());
    win->show();
    return win;
}

QList<CodeWin*> CodeWin::openWindows() {
    QList<CodeWin*> out;
    for (const auto& w : windowList())
        if (w)
            out.append(w);
    return out;
}

void CodeWin::Populate(const QByteArray& text) {
    DocField->setText(QString::fromUtf8(text));
    StatusCode(false);
}

void CodeWin::StatusCode(bool needsave) {
    needsavecode = needsave;
    setWindowModified(needsave);
}
