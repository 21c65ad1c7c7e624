/*
 * Builds the alert's box afresh under each of three button layouts and saves a PNG of it, or does
 * nothing when the environment variable is unset or empty.
 */
#pragma once

#include "core/Prompts.h"
#include "support/LayoutStyle.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <memory>

// QP_SCREENSHOTS=<folder>: pictures of the box `alert` shows, under each
// button layout.
inline void saveAlertShots(const Prompts::Alert& alert, const QString& name) {
    const QString shots = qEnvironmentVariable("QP_SCREENSHOTS");
    if (shots.isEmpty())
        return;
    QDir().mkpath(shots);
    // Kept as a name, not a pointer, because setStyle deletes the style it replaces.
    const QString styleBefore = QApplication::style()->name();
    const QDialogButtonBox::ButtonLayout layouts[] = {QDialogButtonBox::WinLayout, QDialogButtonBox::KdeLayout,
                                                      QDialogButtonBox::GnomeLayout};
    for (const auto layout : layouts) {
        QApplication::setStyle(new LayoutStyle(layout));
        std::unique_ptr<QMessageBox> box(QtPrompts::buildAlert(alert));
        box->show();
        // A box that is not exposed in time gets no picture; the next layout still runs.
        if (!QTest::qWaitForWindowExposed(box.get()))
            continue;
        box->grab().save(shots + QStringLiteral("/%1-%2.png").arg(name).arg(int(layout)));
    }
    QApplication::setStyle(styleBefore);
}
