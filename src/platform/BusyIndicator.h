// The status bar's progress of long work: "Rendering ... 1.4 s" beside a busy bar. Work on a worker
// thread starts it with a delay, so that quick frames never flash it; work the GUI thread does
// itself (a command that runs to its end) shows it at once, painted before the work begins.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

class CBusyIndicator : public QWidget {
    Q_OBJECT
public:
    // A permanent widget of pBar, hidden until Start.
    explicit CBusyIndicator(QStatusBar* pBar);

    // Shows strWhat ("Rendering", "Loading pair") with the busy bar and the time since this call,
    // after nDelayMs (0: now). A running indicator takes the new text and keeps its clock.
    void Start(const QString& strWhat, int nDelayMs = 0);
    // "strWhat ..." at once, painted before returning: for work that keeps the GUI thread until
    // it ends (the time follows while the event loop runs, as during a load).
    void StartNow(const QString& strWhat);
    // Hides it (and drops a delayed start).
    void Stop();

    bool IsRunning() const { return m_Clock.isValid(); }
    // What it shows now ("" while hidden).
    QString GetText() const;

    // The indicator of the window pWidget is in, or null.
    static CBusyIndicator* Of(const QWidget* pWidget);

private:
    void Tick();

    QLabel* m_pLabel;
    QProgressBar* m_pBar;
    QTimer* m_pTimer;
    QElapsedTimer m_Clock;
    QString m_strWhat;
    int m_nDelayMs = 0;
};
