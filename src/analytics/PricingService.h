#pragma once

#include "analytics/LiteLLMPricing.h"
#include "core/Endpoints.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

namespace vondrel {

// The per-token prices of Claude models: LiteLLM's table, from a downloaded copy younger
// than 30 days with at least 10 Claude rows, else the shipped copy. Never fails toward the
// caller: problems are logged under "Pricing" and leave the previous (or an empty) table.
// The table calls are thread-safe and serialised; the download runs on this object's thread.
class PricingService : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit PricingService(const Endpoints& endpoints,
                            const QString& bundledResource = QStringLiteral(":/litellm-pricing.json"),
                            Clock clock = {}, QObject* parent = nullptr);
    ~PricingService() override;

    void ensureLoaded();
    void reloadIfFreshChanged();
    std::optional<LiteLLMModelPricing> pricing(const QString& name) const;
    QHash<QString, std::optional<LiteLLMModelPricing>> prices(const QStringList& names) const;
    PricingSource currentSource() const;
    // Changes whenever another table is taken up: prices computed before it may be stale.
    quint64 tableGeneration() const;

    // Starts one conditional download on this object's thread and returns at once.
    void refreshInBackground();
    // One conditional GET; at most one request per 60 s. A new table is picked up by the
    // next reloadIfFreshChanged().
    QCoro::Task<> conditionalRefresh();

    QString freshPath() const { return m_freshPath; }
    QString metaPath() const { return m_metaPath; }

    static constexpr qint64 MinimumClaudeRows = 10;

private:
    struct Loaded {
        PricingTable models;
        QDateTime fetchedAt;
        QString commit;
    };
    std::optional<Loaded> loadFresh() const;
    std::optional<Loaded> loadBundled() const;
    void loadOnceLocked();
    void setTable(PricingTable table);
    std::optional<LiteLLMModelPricing> lookup(const QString& name) const;
    QNetworkAccessManager& network();

    const QString m_freshPath;
    const QString m_metaPath;
    const QUrl m_liteLLMUrl;
    const QString m_bundledResource;
    const Clock m_clock;

    mutable std::mutex m_mutex; // table, sorted keys, source, loaded, loadedFreshMtime
    PricingTable m_pricing;
    QStringList m_sortedKeys; // makes the prefix search deterministic among equal lengths
    PricingSource m_source;
    bool m_loaded = false;
    quint64 m_generation = 0;
    std::optional<QDateTime> m_loadedFreshMtime;

    std::mutex m_networkMutex;
    std::optional<QDateTime> m_lastNetworkCheck;
    QNetworkAccessManager* m_network = nullptr;
    bool m_closing = false; // set by the destructor, read by a refresh it wakes
};

} // namespace vondrel
