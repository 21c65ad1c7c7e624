#pragma once

#include "codewindow/PluginEngine.h"

#include <QObject>
#include <QString>

struct PluginTarget;
class QWidget;

// Runs a code plugin for a code window: its declaration line first, with
// this object as the script's context, then for a dialog kind the dialog
// script with a new CodePlugin dialog, which is shown modally.
class PluginRunner : public QObject {
    Q_OBJECT
public:
    PluginRunner(PluginTarget& target, QWidget* window = nullptr);

    int plugwindow = 0;
    QString pdtagname;
    bool pdclosetag = false;

    // Runs the plugin "<folder>/<category>/<name>.qpc".
    void LoadPlugin(const QString& pluginFolder, const QString& name, const QString& category);

    Q_INVOKABLE void DefineTag(const QString& tag, bool closeTag, int windowKind);

    PluginEngine PlugEngine;

private:
    PluginTarget& m_target;
    QWidget* m_window;
};
