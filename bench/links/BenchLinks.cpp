// Times the link updater's check and update passes for a page renamed in a
// generated source folder. Prints "ours: N ms" and the log's size. With
// QP_BENCH_UPDATE_MARK set, that file is created as the update pass begins
// (the kill trial aims its kills at the update pass).
#include "core/FileHelpers.h"
#include "tools/LinkUpdater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QPGlobals::RaiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench-links SOURCE TOC OLD NEW\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QFile tocFile(QString::fromLocal8Bit(argv[2]));
    if (!tocFile.open(QIODevice::ReadOnly))
        return 1;
    auto doc = XmlRef::newDocument();
    const QByteArray xml = tocFile.readAll();
    if (!doc->load_buffer(xml.constData(), size_t(xml.size())))
        return 1;

    LinkUpdater up;
    up.origsource = source + "/" + QString::fromLocal8Bit(argv[3]);
    up.newsource = source + "/" + QString::fromLocal8Bit(argv[4]);
    up.thischange = LinkUpdater::LinkChangeRename;
    up.sourcewell = source;
    up.seldoc = up.newsource;
    up.maintocnode = XmlRef(doc, doc->child("helpbook"));
    up.pages = {};
    int lines = 0, errors = 0;
    up.clearLog = [&] { lines = 0; };
    up.logLine = [&](const QString& line) {
        ++lines;
        if (line.startsWith(QLatin1String(">> Error")))
            ++errors;
    };

    QElapsedTimer clock;
    clock.start();
    up.check();
    const qint64 checked = clock.elapsed();
    const QString mark = qEnvironmentVariable("QP_BENCH_UPDATE_MARK");
    if (!mark.isEmpty()) {
        QFile marker(mark);
        if (!marker.open(QIODevice::WriteOnly))
            return 1;
    }
    up.update();
    const qint64 ms = clock.elapsed();
    std::printf("ours: %lld ms\nlog lines: %d, errors: %d; check pass %lld ms\n",
                static_cast<long long>(ms), lines, errors, static_cast<long long>(checked));
    return errors == 0 ? 0 : 1;
}
