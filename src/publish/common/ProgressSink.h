#pragma once

#include <QString>
#include <QStringList>

// Where a publish run shows its progress: the window's label and bar.
// A maximum of 0 means the bar is indeterminate. The window repaints at once
// on every call, since the event loop does not run during a publish run.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setLabel(const QString& text) = 0;
    virtual void setMaximum(int maximum) = 0;
    virtual void setValue(int value) = 0;

    // A sink that shows nothing (headless runs).
    static ProgressSink& none();
};

// Records the last state; used by headless runs that want to look at it.
class RecordingProgress : public ProgressSink {
public:
    void setLabel(const QString& text) override { label = text; labels.append(text); }
    void setMaximum(int m) override { maximum = m; }
    void setValue(int v) override { value = v; }

    QString label;
    QStringList labels;  // every label set, in order
    int maximum = 100;
    int value = 0;
};
