// bench-viewer-search FOLDER TERM: runs the viewer's full-text search over
// the pages listed in FOLDER/toc.xml and prints "ours: N ms" and the sources
// found, one a line.
#include "viewer/ViewerData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-viewer-search FOLDER TERM\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    pugi::xml_document doc;
    if (!doc.load_file((folder + "/toc.xml").toLocal8Bit().constData())) {
        std::fprintf(stderr, "bench-viewer-search: no toc.xml\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    const auto hits = viewerdata::searchContents(doc.child("helpbook"), QString::fromLocal8Bit(argv[2]), true, folder);
    const qint64 ms = clock.elapsed();
    std::printf("ours: %lld ms\n", static_cast<long long>(ms));
    for (const auto& h : hits)
        std::printf("%s\n", qPrintable(h.source));
    return 0;
}
