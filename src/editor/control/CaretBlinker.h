#pragma once

#include <QPointer>
#include <QTimer>

class CodeEditField;

// The caret's 500 ms timer. Each tick asks its field, held weakly, for a
// caret-only repaint.
class CaretBlinker : public QTimer {
    Q_OBJECT
public:
    explicit CaretBlinker(CodeEditField* owner);
    // The period starts again.
    void Reset();
    // One tick now (tests).
    void fire();

private:
    QPointer<CodeEditField> Reference;
};
