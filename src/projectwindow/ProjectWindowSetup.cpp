#include "app/WindowList.h"
#include "items/FarsightWin.h"
#include "project/ProjectRoutines.h"
#include "projectwindow/ProjectWin.h"
#include "projectwindow/ProjectWinHooks.h"

#include <QApplication>

namespace {

QList<ProjectWin*> projectWindows() {
    QList<ProjectWin*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ProjectWin*>(w))
            out << p;
    return out;
}

}  // namespace

void registerProjectWindow() {
    ProjectHooks::CloseProjectWindows = [] {
        bool allClosed = true;
        for (ProjectWin* w : projectWindows()) {
            if (!w->isVisible())
                continue;
            if (!w->close())
                allClosed = false;
        }
        return allClosed;
    };
    ProjectHooks::NewProjectWindow = []() -> ProjectDocument* {
        auto* window = new ProjectWin;
        return &window->doc;
    };
    ProjectHooks::ShowProjectWindow = [](ProjectDocument& project, const QString& title) {
        if (ProjectWin* window = ProjectWin::owning(&project))
            window->showProject(title);
    };
    FarsightWin::findProjectWindow = []() -> std::optional<FarsightWin::Target> {
        ProjectWin* found = nullptr;
        for (QWidget* w : WindowList::frontToBack())
            if (auto* p = qobject_cast<ProjectWin*>(w))
                found = p;
        if (!found)
            return std::nullopt;
        return FarsightWin::Target{found, found->doc.qpjxmlworkshop, &found->doc};
    };
}
