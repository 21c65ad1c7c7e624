#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// Runs of the built program, each in a home of its own.
namespace programtest {

inline QString programPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../quillpath");
}

struct Home {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString config() const { return dir.path() + "/.config/Quillpath"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path());
        env.insert("XDG_CONFIG_HOME", path() + "/.config");
        env.insert("XDG_DATA_HOME", path() + "/.local/share");
        env.insert("XDG_CACHE_HOME", path() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", path() + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The program finds its resources beside itself.
        env.remove("QUILLPATH_RESOURCES");
        return env;
    }

    // The runtime folder the program's single-instance socket lives in.
    bool prepare() const {
        if (!dir.isValid() || !QDir().mkpath(path() + "/run"))
            return false;
        return QFile::setPermissions(path() + "/run",
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the program in this home with extra environment variables.
    bool start(QProcess& p, const QStringList& args = {},
               const QList<QPair<QString, QString>>& extra = {}) const {
        QProcessEnvironment env = environment();
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(programPath(), args);
        return p.waitForStarted(5000);
    }
};

}  // namespace programtest
