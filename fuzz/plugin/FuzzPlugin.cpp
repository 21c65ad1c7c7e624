// libFuzzer target: arbitrary bytes as a code plugin file. The file is
// listed by the menu scan, read, and run as a code window runs it (the
// declaration line, then the dialog script with a new dialog); the dialog is
// never shown: its rows are filled, its pop-ups chosen and Insert pressed.
#include "SilentPrompts.h"
#include "app/PlugInsertBtn.h"
#include "app/PlugListBtn.h"
#include "codewindow/CodePlugin.h"
#include "codewindow/PluginEngine.h"
#include "codewindow/PluginFiles.h"
#include "codewindow/PluginRunner.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* temp = nullptr;

QString pluginFolder() {
    return temp->filePath(QStringLiteral("Code Plugins"));
}

// The code window's side: a page with a selection.
struct Page : PluginTarget {
    QString selection = QStringLiteral("selected");
    QString selectedText() const override { return selection; }
    void replaceSelection(const QString& text) override { selection = text; }
    QString sourceFolder() const override { return temp->path(); }
    QString pageFile() const override { return temp->filePath(QStringLiteral("index.html")); }
};

// Alerts answered at once; a plugin's dialog filled and inserted unseen.
class FillingPrompts : public SilentPrompts {
public:
    int runModal(QDialog* dialog) override {
        auto* plugin = qobject_cast<CodePlugin*>(dialog);
        if (!plugin)
            return 0;
        for (auto* list : plugin->ListBtn)
            if (list->count() > 0)
                Q_EMIT list->activated(list->count() - 1);
        for (auto* insert : plugin->InsertBtn)
            if (insert->count() > 0)
                Q_EMIT insert->activated(0);
        for (const auto& [index, field] : plugin->TextField)
            if (field)
                field->insert(QStringLiteral("v"));
        for (const auto& [index, block] : plugin->BlockField)
            if (block)
                block->appendPlainText(QStringLiteral("b"));
        plugin->ApplyBtn_Action();
        if (plugin->result() != QDialog::Accepted) {
            // A CSS rule without its selector stays open: give it one.
            plugin->CSSField->setText(QStringLiteral("p"));
            plugin->ApplyBtn_Action();
        }
        return plugin->result();
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Never destroyed: taking Qt's GUI state down in the exit handlers
    // crashes inside Qt.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    static QTemporaryDir dir;
    static FillingPrompts prompts;
    temp = &dir;
    for (const QString& category : PluginFiles::categories())
        QDir().mkpath(pluginFolder() + QLatin1Char('/') + category);
    Prompts::install(&prompts);
    // A looping script costs a fifth of a second, not five.
    PluginEngine::timeLimit = std::chrono::milliseconds(200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = pluginFolder() + QStringLiteral("/Format/Fuzz.qpc");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const auto menus = PluginFiles::buildMenus(pluginFolder());
    if (!menus || !(*menus)[1].names.contains(QStringLiteral("Fuzz"))) {
        std::fprintf(stderr, "the plugin is not listed\n");
        std::abort();
    }
    if (!PluginFiles::read(file)) {
        std::fprintf(stderr, "the plugin cannot be read\n");
        std::abort();
    }
    Page page;
    PluginRunner runner(page);
    runner.LoadPlugin(pluginFolder(), QStringLiteral("Fuzz"), QStringLiteral("Format"));
    // What the closed dialog and the engine left to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
