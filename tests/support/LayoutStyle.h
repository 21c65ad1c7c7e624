#pragma once

#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QStyleFactory>

// The Fusion style with the dialog button layout of one desktop (no
// desktop, KDE, GNOME), for laying out button rows as there.
class LayoutStyle : public QProxyStyle {
public:
    explicit LayoutStyle(QDialogButtonBox::ButtonLayout layout)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_layout(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonLayout)
            return m_layout;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QDialogButtonBox::ButtonLayout m_layout;
};
