// bench-viewer-contents SMALL LARGE INDEX: three published help folders.
// Times Expand and Collapse of the contents lists of SMALL and LARGE (each
// command with the list laid out and drawn afterwards) and the opening of
// INDEX's tsindex.xml with the memory it adds. Prints
//   expand-<rows>: N ms / collapse-<rows>: N ms for both folders,
//   index-open: N ms, M MB (resident growth), P MB (peak growth), R rows.
#include "core/XmlRef.h"
#include "viewer/TesseraViewer.h"
#include "web/PageServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <cstdio>
#include <functional>

namespace {

// A line of /proc/self/status in megabytes.
long long statusMegabytes(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

TesseraViewer* open(const char* folder) {
    auto* v = new TesseraViewer;
    v->HelpFolder = QString::fromLocal8Bit(folder);
    v->show();
    QApplication::processEvents();
    return v;
}

// Milliseconds, to a tenth: Collapse of 25k rows takes less than one.
double timed(const std::function<void()>& command) {
    QElapsedTimer clock;
    clock.start();
    command();
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

bool contents(const char* folder) {
    TesseraViewer* v = open(folder);
    if (!v->CustomizeHelp(XmlRef())) {
        std::fprintf(stderr, "bench-viewer-contents: %s does not open\n", folder);
        return false;
    }
    v->OpenPage(QString());
    QApplication::processEvents();
    const double expand = timed([v] { v->BtnExpand_MouseDown(); });
    const size_t rows = v->contentsRows().size();
    const double collapse = timed([v] { v->BtnCollapse_MouseDown(); });
    std::printf("expand-%zu: %.1f ms\ncollapse-%zu: %.1f ms\n", rows, expand, rows, collapse);
    delete v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The viewer's page view starts a web engine; as root it runs unsandboxed.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PageServer::registerScheme();
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-viewer-contents SMALL LARGE INDEX\n");
        return 2;
    }
    if (!contents(argv[1]) || !contents(argv[2]))
        return 1;

    TesseraViewer* v = open(argv[3]);
    v->TabSelected(1);
    QApplication::processEvents();
    const long long resident = statusMegabytes("VmRSS:");
    const long long peak = statusMegabytes("VmHWM:");
    bool ok = false;
    const auto ms = static_cast<long long>(timed([&] { ok = v->CustomizeHelp(XmlRef()); }));
    if (!ok) {
        std::fprintf(stderr, "bench-viewer-contents: the index does not open\n");
        return 1;
    }
    std::printf("index-open: %lld ms, %lld MB, %lld MB peak, %d rows\n", ms,
                statusMegabytes("VmRSS:") - resident, std::max(0LL, statusMegabytes("VmHWM:") - peak),
                v->IndexList->model()->rowCount());
    delete v;
    return 0;
}
