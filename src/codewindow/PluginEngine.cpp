/*
 * Runs a plugin's script in a fresh engine, with the context's own public methods as global
 * functions. A second thread interrupts the script at the time limit, while the calling thread
 * blocks in evaluate(). The outcome is then sorted into success, time-out or script error, and a
 * failure is both stored and shown.
 */
#include "codewindow/PluginEngine.h"

#include "core/QPGlobals.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <condition_variable>
#include <mutex>
#include <thread>

std::chrono::milliseconds PluginEngine::timeLimit{5000};

QString PluginEngine::timeoutMessage() {
    return QStringLiteral("The script ran longer than 5 seconds and was stopped.");
}

QString PluginEngine::Error::headline() const {
    QString text = QStringLiteral("Plugin Error: ");
    if (compile)
        text += QString::number(number) + QStringLiteral(", ");
    text += message;
    // An interrupted run has no line to name.
    if (line > 0)
        text += QStringLiteral(" at Line ") + QString::number(line);
    return text;
}

bool PluginEngine::run(QObject* context, const QString& source) {
    lastError.reset();
    QJSEngine engine;
    // The context's own methods become global functions.
    QJSValue wrapped = engine.newQObject(context);
    // The engine may otherwise take over an object without a parent and delete it along with
    // itself.
    QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    QJSValue global = engine.globalObject();
    const QMetaObject* meta = context->metaObject();
    // Starting at methodOffset() leaves out inherited methods, and the test below drops signals
    // and slots.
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
        // Waits on the flag, not just the signal, so a script that ends before this thread starts
        // waiting is not missed.
        if (!finished.wait_for(lock, timeLimit, [&] { return done; })) {
            timedOut = true;
            engine.setInterrupted(true);
        }
    });
    // The stack trace is filled whenever the run ends in an exception, also
    // for a thrown value that is not an Error.
    QStringList trace;
    const QJSValue result = engine.evaluate(source, QString(), 1, &trace);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    // The join must come before timedOut is read and before the engine is destroyed, as the
    // watchdog uses both.
    watchdog.join();

    if (!timedOut && trace.isEmpty() && !result.isError())
        return true;
    Error error;
    if (timedOut) {
        error.message = timeoutMessage();
    } else {
        error.compile = result.errorType() == QJSValue::SyntaxError;
        error.number = int(result.errorType());
        const QJSValue message = result.property(QStringLiteral("message"));
        error.message = result.isObject() && !message.isUndefined() ? message.toString()
                                                                    : result.toString();
        // A thrown plain value has no lineNumber, so the trace serves: "f:12:5:x" gives 12, and an
        // empty trace gives 0.
        const QJSValue line = result.property(QStringLiteral("lineNumber"));
        // Frames read "function:line:column:file", the innermost first.
        error.line = line.isNumber() ? line.toInt()
                                     : trace.value(0).section(QLatin1Char(':'), 1, 1).toInt();
    }
    lastError = error;
    QPGlobals::AlertWarning(error.headline(), QStringLiteral("Please report this error to the Plugin Author."));
    return false;
}
