// Shared main of every test executable: each test process runs offscreen,
// with its own temporary home and XDG folders, and finds the shipped
// resources in the source tree.
#include "web/PageServer.h"
#include "web/PrintingPages.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string makeTempRoot() {
    char pattern[] = "/tmp/quillpath-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return made;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string root = makeTempRoot();
    const std::string home = root + "/home";
    QDir().mkpath(QString::fromStdString(home));
    setenv("HOME", home.c_str(), 1);
    // The XDG folders are named but not created: the program creates them.
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    setenv("TMPDIR", root.c_str(), 1);
    // Screenshots may be taken on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", getenv("QP_SCREENSHOTS") ? 0 : 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QUILLPATH_RESOURCES", QP_SOURCE_DIR "/resources", 1);
    setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);

    ::testing::InitGoogleTest(&argc, argv);
    PageServer::registerScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillpath");
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromStdString(root)).removeRecursively();
    if (PrintingPages::finish()) {
        std::fflush(nullptr);
        ::_exit(result);
    }
    return result;
}
