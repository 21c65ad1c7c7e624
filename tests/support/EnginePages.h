#pragma once

// Pages in the engine for tests: loads and scripts waited for on events,
// with no time limit of their own (the test's own limit bounds them).

#include "support/EventLoops.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <limits>
#include <memory>

namespace enginepages {

// Runs the event loop until `done` holds.
inline void waitFor(const std::function<bool()>& done) {
    pumpUntil(done, std::numeric_limits<int>::max());
}

// Loads `url` in a fresh page of `profile`; null when it did not load.
inline std::unique_ptr<QWebEnginePage> open(QWebEngineProfile* profile, const QUrl& url) {
    auto page = std::make_unique<QWebEnginePage>(profile);
    bool done = false, ok = false;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool loaded) {
        done = true;
        ok = loaded;
    });
    page->load(url);
    waitFor([&] { return done; });
    return ok ? std::move(page) : nullptr;
}

// The value of a script in the page, as text.
inline QString js(QWebEnginePage& page, const QString& script) {
    QString out;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& v) {
        out = v.toString();
        done = true;
    });
    waitFor([&] { return done; });
    return out;
}

}  // namespace enginepages
