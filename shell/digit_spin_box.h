#pragma once

// The number fields of the options dialogs: digits typed into a text field
// beside up and down arrows. The text is what the dialog reads on OK (an
// emptied field is refused there); the arrows run within their own range,
// which may be narrower than what can be typed.

#include <QSpinBox>

#include <algorithm>

namespace pyrovane::shell {

class DigitSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // The text field, reachable as the dialog's edit control.
    using QSpinBox::lineEdit;
};

// Typed values up to the spin box's maximum are kept; the arrows stop at
// their own maximum.
class ArrowLimitedSpinBox : public DigitSpinBox {
public:
    ArrowLimitedSpinBox(int arrowMaximum, QWidget* parent) : DigitSpinBox(parent), arrowMaximum_(arrowMaximum) {}
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, minimum(), arrowMaximum_)); }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < arrowMaximum_)
            enabled |= StepUpEnabled;
        if (value() > minimum())
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    int arrowMaximum_;
};

} // namespace pyrovane::shell
