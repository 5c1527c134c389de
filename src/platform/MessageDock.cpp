/*
 * Lists timestamped messages in a dock and, when the frame has a status bar, shows a link there
 * that counts messages arriving while the dock is hidden. AddMessage appends or merges a line,
 * trims the list and counts unread messages; showing the dock zeroes that count. UpdateHint
 * rewrites the link's text and visibility after each change. Each item keeps the raw text in
 * Qt::UserRole and its repeat count in Qt::UserRole + 1, which is what merging compares and
 * increments.
 */
#include "platform/MessageDock.h"

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QStatusBar>
#include <QTime>

CMessageDock::CMessageDock(QMainWindow* pFrame)
    : QDockWidget(QStringLiteral("Messages"), pFrame), m_pList(new QListWidget(this)) {
    setObjectName(QStringLiteral("MessageDock"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    m_pList->setObjectName(QStringLiteral("MessageList"));
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setWordWrap(true);
    setWidget(m_pList);
    pFrame->addDockWidget(Qt::BottomDockWidgetArea, this);
    hide();
    if (QStatusBar* pBar = pFrame->findChild<QStatusBar*>()) {
        // A label, as tall as the bar's other panes: the bar never changes its height (and the
        // view its size) when the hint comes and goes.
        m_pHint = new QLabel(pBar);
        m_pHint->setObjectName(QStringLiteral("MessageHint"));
        m_pHint->setTextFormat(Qt::RichText);
        m_pHint->setToolTip(QStringLiteral("Show the messages (View > Messages)"));
        pBar->insertPermanentWidget(0, m_pHint);
        // Clicking the link shows the dock, and the visibilityChanged handler below then clears
        // the count.
        connect(m_pHint, &QLabel::linkActivated, this, [this] {
            show();
            raise();
        });
    }
    // Hiding the dock again leaves the count at zero, so only messages added after that are
    // counted.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool bVisible) {
        if (bVisible)
            m_nUnread = 0;
        UpdateHint();
    });
    UpdateHint();
}

void CMessageDock::AddMessage(const QString& strText) {
    const QString strTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // The same message again (a drag through cameras too costly to render, say) counts on the
    // line it has, with the time of the newest.
    QListWidgetItem* pLast = m_pList->count() > 0 ? m_pList->item(m_pList->count() - 1) : nullptr;
    // Only the newest line is compared, using the stored raw text rather than the displayed line,
    // so A, B, A gives three lines.
    if (pLast && pLast->data(Qt::UserRole).toString() == strText) {
        // A third arrival turns the stored 2 into 3, and the line reads "hh:mm:ss  text (3
        // times)".
        const int nTimes = pLast->data(Qt::UserRole + 1).toInt() + 1;
        pLast->setData(Qt::UserRole + 1, nTimes);
        pLast->setText(QStringLiteral("%1  %2 (%3 times)").arg(strTime, strText).arg(nTimes));
    } else {
        auto* pItem = new QListWidgetItem(strTime + QStringLiteral("  ") + strText);
        pItem->setData(Qt::UserRole, strText);
        pItem->setData(Qt::UserRole + 1, 1);
        m_pList->addItem(pItem);
    }
    while (m_pList->count() > kMaxMessages)
        delete m_pList->takeItem(0);
    m_pList->scrollToBottom();
    // Merged repeats count as new too, so the hint can exceed the number of visible lines.
    if (isHidden())
        ++m_nUnread;
    UpdateHint();
}

QStringList CMessageDock::GetMessages() const {
    QStringList messages;
    for (int i = 0; i < m_pList->count(); ++i)
        messages << m_pList->item(i)->text();
    return messages;
}

CMessageDock* CMessageDock::Of(const QWidget* pWidget) {
    QWidget* pWindow = pWidget ? pWidget->window() : nullptr;
    return pWindow ? pWindow->findChild<CMessageDock*>() : nullptr;
}

void CMessageDock::UpdateHint() {
    if (!m_pHint)
        return;
    m_pHint->setText(QStringLiteral("<a href=\"messages\">%1</a>")
                         .arg(m_nUnread == 1 ? QStringLiteral("1 new message")
                                             : QStringLiteral("%1 new messages").arg(m_nUnread)));
    // The text is refreshed even while the link is hidden, and the link shows only when there are
    // unread messages and the dock is hidden.
    m_pHint->setVisible(m_nUnread > 0 && isHidden());
}
