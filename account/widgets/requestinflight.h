// Keeps a dialog to one server request at a time: its flag is set and the clicked button disabled meanwhile.
#pragma once

#include <QPointer>
#include <QWidget>

class RequestInFlight
{
public:
    // When flag is already set another request of the dialog runs: alreadyRunning() is then true and nothing
    // changes. Otherwise sets flag and disables button until destruction, which restores both.
    RequestInFlight(bool &flag, QWidget *button)
        : m_flag(flag), m_button(button), m_alreadyRunning(flag)
    {
        if (m_alreadyRunning)
            return;
        m_flag = true;
        if (m_button) {
            m_wasEnabled = m_button->isEnabled();
            m_button->setEnabled(false);
        }
    }
    ~RequestInFlight()
    {
        if (m_alreadyRunning)
            return;
        m_flag = false;
        if (m_button)
            m_button->setEnabled(m_wasEnabled);
    }
    RequestInFlight(const RequestInFlight &) = delete;
    RequestInFlight &operator=(const RequestInFlight &) = delete;

    bool alreadyRunning() const { return m_alreadyRunning; }

private:
    bool &m_flag;
    QPointer<QWidget> m_button;
    bool m_alreadyRunning;
    bool m_wasEnabled = true;
};
