/*
 * Builds the widget's figures from the stored Claude accounts and the state's current usage,
 * errors, cost and activity, then hands them to the widget writer. widgetSnapshot asks it to
 * return a snapshot; updateWidgetData asks it to write one.
 */
#include "state/AppState.h"

namespace vondrel {

WidgetSnapshotWriter::Figures AppState::widgetFigures(const QList<Account>& claudeAccounts) const
{
    return {claudeAccounts, m_claude.usage, m_claude.errors, m_costSummary, m_activityStats};
}

WidgetData AppState::widgetSnapshot() const
{
    const QList<Account> claudeAccounts = accounts(AIProviderType::claudeCode);
    return m_widgetWriter.snapshot(widgetFigures(claudeAccounts));
}

void AppState::updateWidgetData()
{
    const QList<Account> claudeAccounts = accounts(AIProviderType::claudeCode);
    m_widgetWriter.write(widgetFigures(claudeAccounts));
}

} // namespace vondrel
