// A spin box that takes any whole number typed in and brings it into its range when the typing
// ends (typing 20 where 9 is the most gives 9), instead of silently refusing the keystroke that
// leaves the range.
#pragma once
#include <QtWidgets/QSpinBox>

#include <algorithm>

namespace tessaria {

class TClampingSpinBox : public QSpinBox {
public:
    explicit TClampingSpinBox(QWidget* parent = nullptr) : QSpinBox(parent)
    {
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        setKeyboardTracking(false); // the value changes when the typing ends, not at every digit
    }
    void SetRangeShown(int minimum, int maximum)
    {
        setRange(minimum, maximum);
        setToolTip(QStringLiteral("%1 to %2").arg(minimum).arg(maximum));
    }

protected:
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State s = QSpinBox::validate(text, pos);
        if (s != QValidator::Invalid)
            return s;
        bool ok = false;
        QString digits = text;
        digits.remove(prefix()).remove(suffix());
        digits.trimmed().toLongLong(&ok);
        return ok ? QValidator::Intermediate : QValidator::Invalid; // a number, only out of range
    }
    void fixup(QString& text) const override
    {
        bool ok = false;
        QString digits = text;
        digits.remove(prefix()).remove(suffix());
        const long long v = digits.trimmed().toLongLong(&ok);
        if (ok)
            text = textFromValue(int(std::clamp<long long>(v, minimum(), maximum())));
        else
            QSpinBox::fixup(text);
    }
};

} // namespace tessaria
