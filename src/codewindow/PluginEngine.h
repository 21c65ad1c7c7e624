#pragma once

#include <QString>
#include <chrono>
#include <optional>

class QObject;

// Runs plugin scripts: the context object's invokable methods are called by
// their bare names. A run longer than the time limit is stopped by a
// watchdog. Errors are shown as the plugin-error warning.
class PluginEngine {
public:
    struct Error {
        bool compile = false;
        int line = 0;  // 0: none (the headline then names no line)
        int number = 0;  // compile errors: the engine's error type
        QString message;
        QString headline() const;
    };

    // The watchdog's limit (tests shorten it).
    static std::chrono::milliseconds timeLimit;
    static QString timeoutMessage();

    // Runs the source with the context; true when it ran to its end. A
    // compile error, any exception (whatever value was thrown) and the
    // watchdog's stop are warned about and kept in lastError.
    bool run(QObject* context, const QString& source);

    std::optional<Error> lastError;
};
