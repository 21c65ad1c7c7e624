/*
 * Turns a chosen plugin file into either an immediate edit of the target's selection or a modal
 * dialog. LoadPlugin runs the declaration line with this object as context; that script may call
 * back into DefineTag, which leaves its result in the public fields LoadPlugin reads next. Those
 * fields are shared state, reset before each run.
 */
#include "codewindow/PluginRunner.h"

#include "codewindow/CodePlugin.h"
#include "codewindow/PluginFiles.h"
#include "core/Prompts.h"
#include "core/QPGlobals.h"

#include <memory>

namespace {

const QString kCannotOpen = QStringLiteral("The selected plugin cannot be opened.");

}  // namespace

PluginRunner::PluginRunner(PluginTarget& target, QWidget* window)
    : m_target(target), m_window(window) {}

// Kind 0 edits at once: tag "b" with closeTag over the selection "hi" gives "<b>hi</b>". Other
// kinds only record the tag for LoadPlugin.
void PluginRunner::DefineTag(const QString& tag, bool closeTag, int windowKind) {
    plugwindow = windowKind;
    if (windowKind == 0) {
        QString text = QLatin1Char('<') + tag + QLatin1Char('>') + m_target.selectedText();
        if (closeTag)
            text += QStringLiteral("</") + tag + QLatin1Char('>');
        m_target.replaceSelection(text);
        return;
    }
    pdtagname = tag;
    pdclosetag = closeTag;
}

void PluginRunner::LoadPlugin(const QString& pluginFolder, const QString& name,
                              const QString& category) {
    if (!PluginFiles::folderFound(pluginFolder))
        return;
    const auto source = PluginFiles::read(PluginFiles::pluginPath(pluginFolder, category, name));
    if (!source) {
        QPGlobals::AlertWarning(
            kCannotOpen,
            QStringLiteral("The plugin file is either missing, invalid or corrupt. Check to make "
                           "sure the plugin is compatible and has not been moved or deleted."));
        return;
    }
    // A declaration line without DefineTag opens no dialog.
    plugwindow = 0;
    // Cleared so that an earlier plugin's tag cannot reach this dialog.
    pdtagname.clear();
    pdclosetag = false;
    // Zero here also covers a kind 0 tag, which DefineTag has already inserted.
    if (!PlugEngine.run(this, source->declaration) || plugwindow == 0)
        return;
    auto dialog = std::make_unique<CodePlugin>(m_window);
    dialog->winkind = plugwindow;
    dialog->htmltag = pdtagname;
    dialog->isclosetag = pdclosetag;
    dialog->CheckForCSS();
    PlugEngine.run(dialog.get(), source->dialogScript);
    dialog->PlugResize();
    // Checked once the script has run and the dialog is resized, but before it is shown.
    if (!dialog->fitsScreen()) {
        QPGlobals::AlertWarning(kCannotOpen,
                                QStringLiteral("Its dialog is taller than the screen. Please report "
                                               "this error to the Plugin Author."));
        return;
    }
    dialog->focusFirstRow();
    dialog->markedtext = m_target.selectedText();
    dialog->PlugParent = &m_target;
    // The dialog is destroyed when this method returns, so the pointer must not be kept.
    Prompts::current().runModal(dialog.get());
}
