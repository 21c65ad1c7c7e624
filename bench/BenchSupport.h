#pragma once

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

// The UTF-8 text of a file; the benchmark ends when it cannot be read.
inline QString readFile(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return QString::fromUtf8(f.readAll());
}
