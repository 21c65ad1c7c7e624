#pragma once

#include <QString>
#include <stdexcept>

// The program's error: thrown where an operation "raises", caught by the
// window or handler that reports it.
class QPError : public std::runtime_error {
public:
    explicit QPError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
    explicit QPError(const char* message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};
