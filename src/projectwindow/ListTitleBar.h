#pragma once

#include "app/BevelHeader.h"

#include <functional>

class PillArrow;

// The title bar above each list of the project window: the app's header bar
// with its caption and, 6 pixels in from its right end and 3 below its top,
// the app's arrow button that drops the list's menu.
class ListTitleBar : public BevelHeader {
    Q_OBJECT
public:
    explicit ListTitleBar(const QString& caption, QWidget* parent = nullptr);

    PillArrow* arrow() const { return m_arrow; }

    // The arrow button was released.
    std::function<void()> arrowPressed;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PillArrow* m_arrow = nullptr;
};
