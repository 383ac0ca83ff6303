#include "platform/linux/LibsecretKeychain.h"

// libsecret pulls in GLib, whose headers use "signals" as an identifier.
#pragma push_macro("signals")
#undef signals
// The path search below belongs to the part of the API marked unstable.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

namespace vondrel {

namespace {

struct SchemaHolder {
    QByteArray accountAttr;
    SecretSchema schema{};
};

// The schema must outlive the call; build one per attribute name on the stack.
std::unique_ptr<SchemaHolder> schemaFor(const KeychainItem& item)
{
    auto holder = std::make_unique<SchemaHolder>();
    holder->accountAttr = item.accountAttribute.toUtf8();
    holder->schema.name = "org.freedesktop.Secret.Generic";
    holder->schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    holder->schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    holder->schema.attributes[1] = {holder->accountAttr.constData(), SECRET_SCHEMA_ATTRIBUTE_STRING};
    holder->schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return holder;
}

GHashTable* attributesFor(const KeychainItem& item, QByteArray& service, QByteArray& account,
                          QByteArray& attr)
{
    service = item.service.toUtf8();
    account = item.account.toUtf8();
    attr = item.accountAttribute.toUtf8();
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), service.data());
    g_hash_table_insert(table, attr.data(), account.data());
    return table;
}

QString takeError(GError* error)
{
    QString text =
        error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

} // namespace

KeychainRead LibsecretKeychain::read(const KeychainItem& item)
{
    auto holder = schemaFor(item);
    QByteArray service, account, attr;
    GHashTable* attributes = attributesFor(item, service, account, attr);
    GError* error = nullptr;
    gchar* password = secret_password_lookupv_sync(&holder->schema, attributes, nullptr, &error);
    if (error) {
        g_hash_table_unref(attributes);
        return {LookupStatus::unavailable, {}, takeError(error)};
    }
    if (!password) {
        // A locked collection gives neither a password nor an error: an item that exists but
        // cannot be read must not pass for a missing one, or a store would be rebuilt empty.
        // The search neither unlocks nor prompts, and asks for object paths only: building
        // item objects for locked items leaks inside the library on every call.
        SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (error) {
            g_hash_table_unref(attributes);
            return {LookupStatus::unavailable, {}, takeError(error)};
        }
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        secret_service_search_for_dbus_paths_sync(secretService, &holder->schema, attributes, nullptr,
                                                  &unlocked, &locked, &error);
        g_hash_table_unref(attributes);
        g_object_unref(secretService);
        const bool exists = (unlocked && unlocked[0]) || (locked && locked[0]);
        g_strfreev(unlocked);
        g_strfreev(locked);
        if (error)
            return {LookupStatus::unavailable, {}, takeError(error)};
        if (exists)
            return {LookupStatus::unavailable, {}, QStringLiteral("the keyring is locked")};
        return {LookupStatus::notFound, {}, {}};
    }
    g_hash_table_unref(attributes);
    QByteArray secret(password);
    secret_password_free(password);
    return {LookupStatus::found, secret, {}};
}

KeychainWrite LibsecretKeychain::write(const KeychainItem& item, const QByteArray& secret)
{
    auto holder = schemaFor(item);
    QByteArray service, account, attr;
    GHashTable* attributes = attributesFor(item, service, account, attr);
    const QByteArray label = (item.service + QLatin1Char('/') + item.account).toUtf8();
    const QByteArray value = secret; // NUL-terminated copy for the C call
    GError* error = nullptr;
    const SecretSchema* schema = item.taggedWithSchema ? &holder->schema : nullptr;
    const gboolean ok = secret_password_storev_sync(schema, attributes, SECRET_COLLECTION_DEFAULT,
                                                    label.constData(), value.constData(), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        return {false, takeError(error)};
    if (!ok)
        return {false, QStringLiteral("the secret service refused the item")};
    return {true, {}};
}

KeychainWrite LibsecretKeychain::remove(const KeychainItem& item)
{
    auto holder = schemaFor(item);
    QByteArray service, account, attr;
    GHashTable* attributes = attributesFor(item, service, account, attr);
    GError* error = nullptr;
    secret_password_clearv_sync(&holder->schema, attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error)
        return {false, takeError(error)};
    return {true, {}};
}

} // namespace vondrel
