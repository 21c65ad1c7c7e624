#include "codewindow/PluginEngine.h"

#include "core/QPGlobals.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>

std::chrono::milliseconds PluginEngine::timeLimit{5000};

QString PluginEngine::timeoutMessage() {
    return QStringLiteral("The script ran longer than 5 seconds and was stopped.");
}

QString PluginEngine::Error::headline() const {
    if (compile)
        return QStringLiteral("Plugin Error: ") + QString::number(number) + QStringLiteral(", ") +
               message + QStringLiteral(" at Line ") + QString::number(line);
    return QStringLiteral("Plugin Error: ") + message + QStringLiteral(" at Line ") +
           QString::number(line);
}

bool PluginEngine::run(QObject* context, const QString& source) {
    lastError.reset();
    QJSEngine engine;
    // The context's own methods become global functions.
    QJSValue wrapped = engine.newQObject(context);
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    QJSValue global = engine.globalObject();
    const QMetaObject* meta = context->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Method || method.access() != QMetaMethod::Public)
            continue;
        const QString name = QString::fromLatin1(method.name());
        global.setProperty(name, wrapped.property(name));
    }

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool timedOut = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, timeLimit, [&] { return done; })) {
            timedOut = true;
            engine.setInterrupted(true);
        }
    });
    const QJSValue result = engine.evaluate(source, QString(), 1);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();

    if (!timedOut && !result.isError())
        return true;
    Error error;
    if (timedOut) {
        error.message = timeoutMessage();
        error.line = result.property(QStringLiteral("lineNumber")).toInt();
    } else {
        error.compile = result.errorType() == QJSValue::SyntaxError;
        error.number = int(result.errorType());
        error.message = result.property(QStringLiteral("message")).toString();
        error.line = result.property(QStringLiteral("lineNumber")).toInt();
    }
    lastError = error;
    QPGlobals::AlertWarning(error.headline(), QStringLiteral("Please report this error to the Plugin Author."));
    return false;
}
