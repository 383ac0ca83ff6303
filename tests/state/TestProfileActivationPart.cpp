/*
 * Unit tests for ProfileActivation on its own, run over a real AccountStore in a temporary home.
 * The Activation helper supplies every hook: switches, refreshes, flag and profile-id changes, and
 * last-active notes are each appended to one events list as they are called. Tests then compare
 * that list to an exact expected order. Each tool's live account is a hash entry that switchTo
 * updates. The banner is kept both as its render function and as the text that function last
 * produced.
 */
#include "AppStateFixture.h"
#include "TempHome.h"

#include "state/AccountStore.h"
#include "state/ProfileActivation.h"

#include <QTest>

namespace vondrel {

using namespace test;

namespace {
// The activation alone over an account store: the switches, banner and flags of its owner
// are recorded, each tool's live account is a plain value here.
struct Activation {
    TempHome home;
    UserDefaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    AccountStore store{defaults};
    Account claudeLive = AppStateFixture::claudeAccount("live@example.com", true);
    Account claudeOther = AppStateFixture::claudeAccount("other@example.com");
    Account codexOne = AppStateFixture::codexAccount("one@example.com");
    Profile profile;
    // The live account per tool. A tool with no entry makes liveId report none.
    QHash<AIProviderType, QUuid> live;
    // Tools whose switch sets a "refused" banner and returns false instead of going live.
    QSet<AIProviderType> failingSwitches;
    bool busy = false;
    bool quitting = false;
    // Every hook call in order. This list is what the tests compare against.
    QStringList events;
    std::optional<QString> banner;
    ProfileActivation::TextRender bannerRender;
    // Held as optional and emplaced last in the constructor, after the store and every field the
    // hooks capture through this are ready. The lambdas capture this, so an Activation must stay
    // where it was built.
    std::optional<ProfileActivation> activation;

    // Claude's live account is claudeLive but Work's member is claudeOther, and Codex has no live
    // entry. Activating Work therefore needs one switch for each tool.
    Activation()
    {
        store.setAccounts({claudeLive, claudeOther, codexOne});
        live.insert(AIProviderType::claudeCode, claudeLive.id);
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Work");
        profile.accountIds = {claudeOther.id, codexOne.id};
        store.setProfiles({profile});

        ProfileActivation::Hooks hooks;
        hooks.busy = [this] {
            return busy;
        };
        hooks.quitting = [this] {
            return quitting;
        };
        hooks.setActivating = [this](bool value) {
            events << QStringLiteral("activating=%1").arg(value);
        };
        hooks.setActiveProfileId = [this](std::optional<QUuid> id) {
            events << (id == profile.id ? QStringLiteral("profile") : QStringLiteral("no profile"));
        };
        // Looks up the provider's entry and turns a missing entry into nullopt instead of a
        // default QUuid.
        hooks.liveId = [this](AIProviderType provider) -> std::optional<QUuid> {
            const auto found = live.constFind(provider);
            return found == live.constEnd() ? std::nullopt : std::optional(*found);
        };
        hooks.recordLastActive = [this](const Account& account) {
            events << "last active " + account.email;
        };
        hooks.switchTo = [this](AIProviderType provider, Account member) {
            return switchTo(provider, std::move(member));
        };
        hooks.banner.render = [this] {
            return bannerRender;
        };
        hooks.banner.clear = [this] {
            banner.reset();
            bannerRender = {};
        };
        // Keeps the render function for later and renders it once now, so banner holds the current
        // text.
        hooks.banner.set = [this](ProfileActivation::TextRender render) {
            bannerRender = render;
            banner = render();
        };
        hooks.endLoading = [this] {
            events << QStringLiteral("loaded");
        };
        hooks.refreshAfter = [this] {
            return refresh();
        };
        activation.emplace(store, std::move(hooks));
    }
    // Logs every call before deciding. A failing provider sets the banner and reports false
    // without changing live; any other provider is marked live with the member.
    QCoro::Task<bool> switchTo(AIProviderType provider, Account member)
    {
        events << "switch " + member.email;
        if (failingSwitches.contains(provider)) {
            bannerRender = [] {
                return QStringLiteral("refused");
            };
            banner = bannerRender();
            co_return false;
        }
        live.insert(provider, member.id);
        co_return true;
    }
    QCoro::Task<void> refresh()
    {
        events << QStringLiteral("refresh");
        co_return;
    }
};
} // namespace

class TestProfileActivationPart : public QObject {
    Q_OBJECT

private slots:
    // The activating flag is cleared twice: once after loading ends, before the refresh, and once
    // after the refresh. Claude is switched before Codex.
    void eachToolMovesToItsMember()
    {
        Activation a;
        QCoro::waitFor(a.activation->activate(a.profile));
        QCOMPARE(a.events,
                 (QStringList{"activating=1", "profile", "switch other@example.com", "switch one@example.com",
                              "loaded", "activating=0", "refresh", "activating=0"}));
        QCOMPARE(a.live.value(AIProviderType::claudeCode), a.claudeOther.id);
        QCOMPARE(a.live.value(AIProviderType::codex), a.codexOne.id);
        QCOMPARE(a.banner, std::nullopt);
    }

    // A member marked live still goes through its tool's switch, as only the tool's own login
    // tells whether anything is left to do: noted when it ends live, else told with the others.
    void aMemberMarkedLiveGoesThroughItsSwitch_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the tool holds its login") << false;
        QTest::newRow("the tool holds a login nobody stored") << true;
    }
    void aMemberMarkedLiveGoesThroughItsSwitch()
    {
        QFETCH(bool, refused);
        Activation a;
        // Claude's member is already recorded as live before the activation starts.
        a.live.insert(AIProviderType::claudeCode, a.claudeOther.id);
        if (refused)
            a.failingSwitches = {AIProviderType::claudeCode};
        QCoro::waitFor(a.activation->activate(a.profile));
        QVERIFY(a.events.contains("switch other@example.com"));
        // A last-active note is written only when the switch succeeds. A refused switch instead
        // shows up in the banner under the tool's name.
        QCOMPARE(a.events.contains("last active other@example.com"), !refused);
        QCOMPARE(a.banner, refused ? std::optional<QString>("Claude Code: refused") : std::nullopt);
    }

    void failuresAreToldTogetherAfterTheRefresh()
    {
        Activation a;
        a.failingSwitches = {AIProviderType::claudeCode, AIProviderType::codex};
        QCoro::waitFor(a.activation->activate(a.profile));
        // Both refusals are joined with a newline, each prefixed with its tool's display name, in
        // tool order.
        QCOMPARE(a.banner, std::optional<QString>("Claude Code: refused\nCodex: refused"));
        // The final clearing of the flag still comes after the refresh, even when every switch
        // failed.
        QCOMPARE(a.events.last(), QStringLiteral("activating=0"));
        QVERIFY(a.events.contains("refresh"));
    }

    void nothingRuns_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("another flow runs") << true << false;
        QTest::newRow("profile deleted meanwhile") << false << true;
    }

    // Both a busy owner and a profile missing from the store make activate return before any hook
    // is called.
    void nothingRuns()
    {
        QFETCH(bool, busy);
        QFETCH(bool, deleted);
        Activation a;
        a.busy = busy;
        if (deleted)
            a.store.setProfiles({});
        QCoro::waitFor(a.activation->activate(a.profile));
        QVERIFY(a.events.isEmpty());
    }

    void noProfileClearsTheActiveOneAndSwitchesNothing()
    {
        Activation a;
        // With no profile, no switch or last-active note is recorded, but the flag changes,
        // loading end and refresh still happen in the usual order.
        QCoro::waitFor(a.activation->activate(std::nullopt));
        QCOMPARE(a.events, (QStringList{"activating=1", "no profile", "loaded", "activating=0", "refresh",
                                        "activating=0"}));
    }
};

} // namespace vondrel

QTEST_GUILESS_MAIN(vondrel::TestProfileActivationPart)
#include "TestProfileActivationPart.moc"
