/*
 * Reads and edits the profile records: lookups of the active profile and its accounts, membership
 * edits, last-active bookkeeping and account removal. Each edit copies the profile list, changes
 * the copy, hands it to setProfiles and then saves, except scrubFromProfiles, which only sets.
 */
#include "state/AppState.h"

namespace vondrel {

namespace {
// Removes every provider entry that points at the account; erase returns the next iterator, so
// none is skipped.
void forgetLastActive(Profile& profile, const QUuid& accountId)
{
    for (auto it = profile.lastActiveAccountIds.begin(); it != profile.lastActiveAccountIds.end();) {
        if (it.value() == accountId)
            it = profile.lastActiveAccountIds.erase(it);
        else
            ++it;
    }
}
} // namespace

QList<Account> AppState::accounts(AIProviderType provider) const
{
    return m_store.accounts(provider);
}

std::optional<Profile> AppState::activeProfile() const
{
    // Nullopt both when no profile is active and when the stored id names no profile.
    if (!m_store.activeProfileId())
        return std::nullopt;
    for (const Profile& profile : m_store.profiles()) {
        if (profile.id == *m_store.activeProfileId())
            return profile;
    }
    return std::nullopt;
}

// Without an active profile, every account of the provider counts; with one, its members come in
// the profile's order, and ids of other providers or of missing accounts are skipped.
QList<Account> AppState::profileAccounts(AIProviderType provider) const
{
    const std::optional<Profile> profile = activeProfile();
    if (!profile)
        return accounts(provider);
    QList<Account> result;
    for (const QUuid& id : profile->accountIds) {
        for (const Account& account : m_store.accounts()) {
            if (account.id == id && account.provider == provider) {
                result.append(account);
                break;
            }
        }
    }
    return result;
}

QList<Profile> AppState::profiles(const Account& account) const
{
    QList<Profile> result;
    for (const Profile& profile : m_store.profiles()) {
        if (profile.accountIds.contains(account.id))
            result.append(profile);
    }
    return result;
}

// The live account wins even outside the profile, with the last flag telling whether it is in
// scope; otherwise the first scoped account is shown as not live, and nothing when the scope is
// empty.
std::optional<AppState::PopoverAccount> AppState::popoverAccount(AIProviderType provider) const
{
    const QList<Account> scoped = profileAccounts(provider);
    const OptionalAccount& live = provider == AIProviderType::claudeCode ? m_claude.live
                                  : provider == AIProviderType::codex    ? m_codex.live
                                                                         : m_antigravity.live;
    if (live) {
        const bool inScope = std::any_of(scoped.cbegin(), scoped.cend(),
                                         [&](const Account& account) { return account.id == live->id; });
        return PopoverAccount{*live, true, inScope};
    }
    if (!scoped.isEmpty())
        return PopoverAccount{scoped.first(), false, true};
    return std::nullopt;
}

void AppState::setAccount(const Account& account, const Profile& profile, bool included)
{
    QList<Profile> list = m_store.profiles();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profile.id; });
    // An unknown profile is ignored without saving.
    if (it == list.end())
        return;
    if (included) {
        // Adding never duplicates; removing also drops the account from the profile's last-active
        // map.
        if (!it->accountIds.contains(account.id))
            it->accountIds.append(account.id);
    } else {
        it->accountIds.removeAll(account.id);
        forgetLastActive(*it, account.id);
    }
    setProfiles(std::move(list));
    saveProfiles();
}

// Records only a member of the active profile, keyed by provider, so each provider keeps a single
// last account and a newer one replaces it.
void AppState::recordLastActive(const Account& account)
{
    if (!m_store.activeProfileId())
        return;
    QList<Profile> list = m_store.profiles();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Profile& p) { return p.id == *m_store.activeProfileId(); });
    if (it == list.end() || !it->accountIds.contains(account.id))
        return;
    it->lastActiveAccountIds.insert(rawValue(account.provider), account.id);
    setProfiles(std::move(list));
    saveProfiles();
}

void AppState::joinActiveProfile(const Account& account)
{
    if (!m_store.activeProfileId())
        return;
    QList<Profile> list = m_store.profiles();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Profile& p) { return p.id == *m_store.activeProfileId(); });
    // Nothing happens without an active profile or when the account already belongs to it.
    if (it == list.end() || it->accountIds.contains(account.id))
        return;
    it->accountIds.append(account.id);
    setProfiles(std::move(list));
    saveProfiles();
}

void AppState::updateProfile(const Profile& profile)
{
    QList<Profile> list = m_store.profiles();
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const Profile& p) { return p.id == profile.id; });
    if (it == list.end())
        return;
    *it = profile;
    setProfiles(std::move(list));
    saveProfiles();
}

void AppState::deleteProfile(const Profile& profile)
{
    QList<Profile> list = m_store.profiles();
    list.removeIf([&](const Profile& p) { return p.id == profile.id; });
    setProfiles(std::move(list));
    // Deleting the active profile also clears the active id before saving.
    if (m_store.activeProfileId() == profile.id)
        setActiveProfileId(std::nullopt);
    saveProfiles();
}

// Removes the account from every profile's members and last-active entries, without calling
// saveProfiles here.
void AppState::scrubFromProfiles(const QUuid& accountId)
{
    QList<Profile> list = m_store.profiles();
    for (Profile& profile : list) {
        profile.accountIds.removeAll(accountId);
        forgetLastActive(profile, accountId);
    }
    setProfiles(std::move(list));
}

} // namespace vondrel
