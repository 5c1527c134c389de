#include "platform/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

CBusyIndicator::CBusyIndicator(QStatusBar* pBar)
    : QWidget(pBar), m_pLabel(new QLabel(this)), m_pBar(new QProgressBar(this)),
      m_pTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("BusyIndicator"));
    QHBoxLayout* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pLabel);
    pLayout->addWidget(m_pBar);
    m_pBar->setMaximumWidth(80);
    m_pBar->setMaximumHeight(14);
    m_pBar->setTextVisible(false);
    m_pTimer->setInterval(100);
    connect(m_pTimer, &QTimer::timeout, this, &CBusyIndicator::Tick);
    pBar->insertPermanentWidget(0, this);
    hide();
}

void CBusyIndicator::Start(const QString& strWhat, int nDelayMs) {
    m_strWhat = strWhat;
    if (!m_Clock.isValid()) {
        m_Clock.start();
        m_nDelayMs = nDelayMs;
        m_pBar->setRange(0, 0); // busy: the engine reports no fraction done
    }
    m_pTimer->start();
    Tick();
}

void CBusyIndicator::StartNow(const QString& strWhat) {
    Start(strWhat, 0);
    m_nDelayMs = 0;
    // No time yet: work that keeps the GUI thread shows this until it ends (the clock is added
    // once the event loop runs, for work that lets it).
    m_pLabel->setText(QStringLiteral("%1 ...").arg(strWhat));
    show();
    // The GUI thread is about to be kept: paint the bar now.
    if (QWidget* pBar = parentWidget())
        pBar->repaint();
}

void CBusyIndicator::Stop() {
    m_Clock.invalidate();
    m_pTimer->stop();
    hide();
}

QString CBusyIndicator::GetText() const {
    return isHidden() ? QString() : m_pLabel->text();
}

CBusyIndicator* CBusyIndicator::Of(const QWidget* pWidget) {
    QWidget* pWindow = pWidget ? pWidget->window() : nullptr;
    return pWindow ? pWindow->findChild<CBusyIndicator*>() : nullptr;
}

void CBusyIndicator::Tick() {
    if (!m_Clock.isValid())
        return;
    const qint64 nElapsed = m_Clock.elapsed();
    if (nElapsed < m_nDelayMs)
        return;
    m_pLabel->setText(QStringLiteral("%1 ... %2 s")
                          .arg(m_strWhat, QString::number(double(nElapsed) / 1000.0, 'f', 1)));
    show();
}
